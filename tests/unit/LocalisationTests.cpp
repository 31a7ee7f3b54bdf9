/*
 * Checks that language tags and the system locale choose the right text table, that the installed
 * table then answers juce::translate as expected, and that the embedded tables keep to one strict
 * format and key set. The Localisation tests install a language through a manager and look texts
 * up with tr; what they share is JUCE's process-wide current mappings, so the order of installing
 * and looking up matters, and the fixture puts English back after each test. The
 * LocalisationTables tests leave those mappings alone: they parse the embedded bytes and compare
 * keys and values with the expected lists near the top. Tests that change locale variables are
 * built only where neither macOS nor Windows is the target.
 */
#include "core/LocalisedStringsManager.h"
#include "engine/PluginAudioProcessor.h"
#include "engine/ProductLocalisation.h"

#include <Zorch2Assets.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vn;

namespace
{
// Expected texts with accents must come through here, because juce::String's plain const char*
// constructor is meant for ASCII only.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The result depends on the language installed last anywhere in the process, and a text without an
// entry comes back unchanged. A test must therefore install its language before it calls this.
juce::String tr (const char* text) { return juce::translate (utf8 (text)); }

/** Records what the language manager hands to the product hook. */
struct RecordingManager : public pluginCore::LocalisedStringsManager
{
    // Answers false for each code, so as far as the manager can tell the product has added
    // nothing. EachCodeInstallsItsTableAndOthersGetEnglish still expects setLanguage to return
    // true for the five table codes, so that result must not hinge on this answer.
    bool addProductTranslations (const juce::String& code) override
    {
        productCodes.add (code);
        return false;
    }

    using pluginCore::LocalisedStringsManager::getLanguageCode;

    // Codes in the order the hook received them. Tests clear the list just before the call they
    // check, so that comparing it with a one-element array also proves there was exactly one call.
    juce::StringArray productCodes;
};

// A temporary manager is enough: the installed mappings belong to JUCE's global state and outlive
// the manager that set them.
void installEnglish() { RecordingManager().setLanguage ("en"); }

/** Every test leaves the English table installed, whatever it installed itself. */
class Localisation : public ::testing::Test
{
protected:
    // GoogleTest runs this after a failed assertion too, so a failing test cannot leak its
    // language into the next one in the same process.
    void TearDown() override { installEnglish(); }
};

//==============================================================================
struct Table
{
    // Also the link to KeyDifferences::code, which is matched against it by text.
    const char* code;
    const char* data;
    // Length in bytes, not characters; parse and the JUCE reading both take it instead of
    // searching for a terminator.
    int size;
    // Compared as a whole line. What follows ": " must also be the name JUCE reports, brackets
    // included, for example "[english]".
    const char* firstLine;
    const char* secondLine;
};

// English must stay first: the key and value tests use tables[0] as their reference.
const Table tables[] = {
    { "en", Zorch2Assets::en_txt, Zorch2Assets::en_txtSize, "language: [english]", "countries: [en]" },
    { "fr", Zorch2Assets::fr_txt, Zorch2Assets::fr_txtSize, "language: [french]", "countries: [fr]" },
    { "es", Zorch2Assets::es_txt, Zorch2Assets::es_txtSize, "language: [spanish]", "countries: [es]" },
    { "it", Zorch2Assets::it_txt, Zorch2Assets::it_txtSize, "language: [italian]", "countries: [it]" },
    { "pt", Zorch2Assets::pt_txt, Zorch2Assets::pt_txtSize, "language: [portuguese (br)]", "countries: [pt]" },
};

struct Pair
{
    // Both are held unescaped, and parsePairLine lets neither be empty, so calling back() on them
    // is valid.
    std::string key, value;
};

/** The format's unescaping of a quoted text. */
std::string unescape (const std::string& text)
{
    std::string result;

    for (size_t i = 0; i < text.size(); ++i)
    {
        // A backslash that is the last character has nothing to escape and is copied as it stands.
        if (text[i] == '\\' && i + 1 < text.size())
        {
            const auto next = text[++i];
            result += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        }
        else
        {
            result += text[i];
        }
    }

    return result;
}

/** The quoted text starting at 'from' (an opening quote), or nothing when it is not closed. */
std::optional<std::string> quotedAt (const std::string& line, size_t from, size_t& end)
{
    // The size check comes first because the start may lie just past the end, as in a line that
    // stops right after " = ".
    if (from >= line.size() || line[from] != '"')
        return std::nullopt;

    for (auto i = from + 1; i < line.size(); ++i)
    {
        // A quote directly after a backslash belongs to the text. For an empty text the character
        // before the closing quote is the opening one, so "" yields an empty string rather than
        // nothing.
        if (line[i] == '"' && line[i - 1] != '\\')
        {
            // Set only on success, to the position just after the closing quote; on failure the
            // caller's value is left alone.
            end = i + 1;
            return unescape (line.substr (from + 1, i - from - 1));
        }
    }

    return std::nullopt;
}

/** Strict reading of a pair line: "key" = "value", nothing before or after. */
std::optional<Pair> parsePairLine (const std::string& line)
{
    // Traced on "a" = "b": the key leaves end at 3, the separator fills 3 to 5, the value starts
    // at 6 and leaves end at 9, which is the line's length.
    size_t end = 0;
    const auto key = quotedAt (line, 0, end);

    // The key test must come first, since end means nothing without a key. With one, end is at
    // most the line's length, so compare cannot throw, and a line that is too short simply fails
    // to match.
    if (! key || line.compare (end, 3, " = ") != 0)
        return std::nullopt;

    const auto valueStart = end + 3;
    const auto value = quotedAt (line, valueStart, end);

    // Requiring end to reach the line's length rejects trailing text, including a blank or a
    // carriage return, so a table saved with CRLF line ends would be reported as malformed.
    if (! value || end != line.size() || key->empty() || value->empty())
        return std::nullopt;

    return Pair { *key, *value };
}

// Keeps the pairs in the order of the table and keeps repeated keys, so a test can look at each
// line or, through lastValues, at the value that counts.
struct ParsedTable
{
    std::vector<std::string> headerLines;
    std::vector<Pair> pairs;
    // Lines after the header that are neither blank, comment nor "=" lines and that parsePairLine
    // refused. The tests expect none and print the first one found.
    std::vector<std::string> malformedLines;

    // Assigning lets a later pair overwrite an earlier one with the same key, the rule the look-up
    // tests expect of the installed table.
    std::map<std::string, std::string> lastValues() const
    {
        std::map<std::string, std::string> values;
        for (const auto& p : pairs)
            values[p.key] = p.value;
        return values;
    }
};

ParsedTable parse (const Table& table)
{
    ParsedTable parsed;
    const std::string text (table.data, (size_t) table.size);
    size_t start = 0;
    int lineNumber = 0;

    while (start < text.size())
    {
        auto stop = text.find ('\n', start);
        // The last line may lack a newline. It then runs to the end of the text, and start becomes
        // size + 1, which ends the loop.
        if (stop == std::string::npos)
            stop = text.size();

        const auto line = text.substr (start, stop - start);
        start = stop + 1;

        // The counter moves on for each line, so the first two are taken as the header whatever
        // they hold, even when blank. After them, blank lines and lines starting with "//" or "="
        // are skipped; rfind with position 0 tests the prefix only.
        if (lineNumber++ < 2)
            parsed.headerLines.push_back (line);
        else if (line.empty() || line.rfind ("//", 0) == 0 || line.rfind ("=", 0) == 0)
            continue;
        else if (auto pair = parsePairLine (line))
            parsed.pairs.push_back (*pair);
        else
            parsed.malformedLines.push_back (line);
    }

    return parsed;
}

// Repeated keys collapse into one, which makes the size comparable with JUCE's mappings, where a
// key also occurs once.
std::set<std::string> keysOf (const ParsedTable& table)
{
    std::set<std::string> keys;
    for (const auto& p : table.pairs)
        keys.insert (p.key);
    return keys;
}

// Holds a real line break followed by a blank, as unescape produces from \n in a table. English
// and Italian use this key; French, Spanish and Portuguese are listed with the unbroken one below
// instead.
const std::string pleaseSelectWithBreak =
    "Please select an existing one if any, or create\n a new one with the \"new bank\" button.";
const std::string pleaseSelect =
    "Please select an existing one if any, or create a new one with the \"new bank\" button.";
// Listed as an added key for the four translated tables, and so not demanded of the English one.
const std::string lfoSpeedPlain = "Adjust the LFO speed (drag the knob, or click to open a menu)";

struct KeyDifferences
{
    const char* code;
    // Both lists are exact. A key in lacks that the table does hold fails the test, and so does a
    // key in adds that it does not hold.
    std::set<std::string> lacks, adds;
};

// Shared by French and Spanish. It must stay below the strings it copies and above keyDifferences,
// because objects in one source file are initialised in the order they are defined.
const std::set<std::string> lacksOfFrench { "Change the drive/distorsion type",
                                            "Display sync delay times as:", pleaseSelectWithBreak };

const KeyDifferences keyDifferences[] = {
    { "en", {}, {} },
    { "fr",
      lacksOfFrench,
      { "Change the drive/distortion type", pleaseSelect, lfoSpeedPlain, "Factory Presets", "Modulation rate" } },
    { "es", lacksOfFrench, { "Change the drive/distortion type", pleaseSelect, lfoSpeedPlain, "inharmonicity" } },
    { "it",
      { "Change the drive/distorsion type", "Display sync delay times as:", "Adjust the drive level",
        "Bypass the filter", "Turn on the filter", "Set the LFO speed to be independent of the host application tempo",
        "Synchronize the LFO speed to the host application tempo" },
      { "Change the drive/distortion type", lfoSpeedPlain } },
    { "pt",
      { "Change the drive/distorsion type", "Display sync delay times as:", pleaseSelectWithBreak,
        "Adjust the modulation depth of the crush control" },
      { "Change the drive/distortion type", pleaseSelect, lfoSpeedPlain,
        "Adjust the sequencer speed (drag the knob, or click to open a menu)",
        "Adjust the modulation depth of the crush", "inharmonicity" } },
};

// Returns the placeholders in order with both percent signs: "Use %source% to modulate the drive"
// gives one entry, "%source%". The search goes on after the closing sign, so that sign cannot also
// open the next placeholder.
std::vector<std::string> placeholdersIn (const std::string& text)
{
    std::vector<std::string> found;

    for (auto open = text.find ('%'); open != std::string::npos;)
    {
        const auto close = text.find ('%', open + 1);
        // A percent sign without a partner is plain text and ends the search.
        if (close == std::string::npos)
            break;

        found.push_back (text.substr (open, close - open + 1));
        open = text.find ('%', close + 1);
    }

    return found;
}

// Counts without overlap, so "****" holds "**" twice. The marker must not be empty: the search
// would then never move forward.
size_t countOf (const std::string& text, const std::string& marker)
{
    size_t count = 0;
    for (auto at = text.find (marker); at != std::string::npos; at = text.find (marker, at + marker.size()))
        ++count;
    return count;
}
} // namespace

//==============================================================================
TEST_F (Localisation, TagsMapToTheTableCodes)
{
    // The rows fix that a region or script after a hyphen is dropped and that three-letter codes
    // become two-letter ones. Case is not folded ("EN" stays), an underscore does not split
    // ("fr_FR" stays), and a language without a table passes through ("de").
    const std::pair<const char*, const char*> cases[] = {
        { "en-GB", "en" },    { "en", "en" },    { "eng", "en" },   { "fr-CA", "fr" }, { "fre", "fr" },
        { "pt-PT", "pt" },    { "pt-BR", "pt" }, { "por", "pt" },   { "it-CH", "it" }, { "ita", "it" },
        { "es-419", "es" },   { "spa", "es" },   { "de-DE", "de" }, { "EN", "EN" },    { "zh-Hans-CN", "zh" },
        { "fr_FR", "fr_FR" }, { "", "" },
    };

    for (const auto& [tag, code] : cases)
        EXPECT_EQ (pluginCore::LocalisedStringsManager::languageCodeForTag (tag), code) << tag;
}

TEST_F (Localisation, EachCodeInstallsItsTableAndOthersGetEnglish)
{
    struct Case
    {
        const char* code;
        bool hasTable;
        const char* storedCode;
        const char* about;
    };

    for (const auto& c : { Case { "en", true, "en", "About" }, Case { "fr", true, "fr", "A propos" },
                           Case { "es", true, "es", "Acerca de" }, Case { "it", true, "it", "Informazioni" },
                           Case { "pt", true, "pt", "Sobre" }, Case { "de", false, "en", "About" },
                           Case { "EN", false, "en", "About" }, Case { "", false, "en", "About" } })
    {
        RecordingManager manager;
        manager.productCodes.clear();

        // False reports that the code has no table, yet English is installed and stored all the
        // same, as the next checks show.
        EXPECT_EQ (manager.setLanguage (c.code), c.hasTable) << c.code;
        EXPECT_EQ (manager.getLanguageCode(), c.storedCode) << c.code;
        // The hook must see "de" and not the English code the manager falls back to, so that a
        // product can offer a language the shared tables lack.
        EXPECT_EQ (manager.productCodes, juce::StringArray (c.code)) << "the code as received";
        EXPECT_EQ (tr ("About"), utf8 (c.about)) << c.code;
    }
}

TEST_F (Localisation, TellingValuesOfEachTable)
{
    struct Case
    {
        const char* code;
        const char* deletePreset;
        const char* setAsDefault;
        const char* replaceIt;
    };

    for (const auto& c : { Case { "en", "Delete", "Set as default Preset", "Do you want to replace it?" },
                           Case { "fr", "Supprimer", "Définir comme Preset par défaut", "Voulez-vous le remplacer ?" },
                           Case { "es", "Borrar", "Establecer como preset predeterminado", "¿Quieres reemplazarlo?" },
                           Case { "it", "Elimina", "Imposta come preset predefinito", "Vuoi sostituirlo?" },
                           Case { "pt", "Apagar", "Configurar como preset padrão", "Deseja substituí-lo?" } })
    {
        RecordingManager().setLanguage (c.code);

        EXPECT_EQ (tr ("Delete Preset"), utf8 (c.deletePreset)) << c.code;
        EXPECT_EQ (tr ("Set as default Preset"), utf8 (c.setAsDefault)) << c.code;
        EXPECT_EQ (tr ("Set as Default Preset"), utf8 (c.setAsDefault))
            << c.code << ": through the case-insensitive copy";
        EXPECT_EQ (tr ("Do you want to replace it?"), utf8 (c.replaceIt)) << c.code << ": the later line wins";
        // This text has no entry in the five tables, so it comes back as it was, placeholder
        // included.
        EXPECT_EQ (tr ("Importing your %plugin% Presets..."), "Importing your %plugin% Presets...") << c.code;
        EXPECT_EQ (tr ("Not a text of this system"), "Not a text of this system") << c.code;
    }
}

TEST_F (Localisation, LookUpExamples)
{
    RecordingManager manager;

    manager.setLanguage ("en");
    // English is not an identity table: some keys stand for a shorter or corrected wording, so a
    // missing English table would show here.
    EXPECT_EQ (tr ("Adjust the modulation depth of the drive control"), "Adjust the modulation depth of the drive");
    EXPECT_EQ (tr ("Adjust the modulation depth of the crush control"), "Adjust the modulation depth of the crush");
    EXPECT_EQ (tr ("Copy to clipboard"), "Copy to clipboard      ");
    EXPECT_EQ (tr ("Display sync delay times as:"), "Synced times:");
    EXPECT_EQ (juce::translate (juce::String (pleaseSelectWithBreak)), juce::String (pleaseSelect));

    manager.setLanguage ("it");
    // Italian is listed as lacking this key and the next, so the look-up falls back to the text
    // itself and not to another table.
    EXPECT_EQ (tr ("Set the LFO speed to be independent of the host application tempo"),
               "Set the LFO speed to be independent of the host application tempo");
    EXPECT_EQ (tr ("Synchronize the LFO speed to the host application tempo"),
               "Synchronize the LFO speed to the host application tempo");
    EXPECT_EQ (tr ("Lock or unlock to preserve Dry/Wet levels during preset changes"),
               "Blocca o sblocca per mantenere i livelli Dry/Wet quando cambi preset");

    manager.setLanguage ("pt");
    // Portuguese holds the key without "control" but not this one. This text therefore comes back
    // unchanged, while the shorter one below must be translated.
    EXPECT_EQ (tr ("Adjust the modulation depth of the crush control"),
               "Adjust the modulation depth of the crush control");
    EXPECT_NE (tr ("Adjust the modulation depth of the crush"), "Adjust the modulation depth of the crush");

    manager.setLanguage ("es");
    EXPECT_EQ (tr ("Stop Midi Learn"), "Stop MIDI Learn");

    manager.setLanguage ("fr");
    EXPECT_EQ (tr ("Set the filter type to low-pass"), "Mettre le filtre en mode passe-bas");
    // The placeholder survives translation and is filled in afterwards, so a translation may put
    // it anywhere in the sentence.
    EXPECT_EQ (tr ("Use %source% to modulate the drive").replace ("%source%", "LFO A"),
               "Utiliser LFO A pour moduler le drive");
}

TEST_F (Localisation, ProductHookAnswersForTheFiveCodesAndAddsNothing)
{
    Zorch2::LocalisedStringsManager manager;
    manager.setLanguage ("fr");

    for (const auto* code : { "en", "fr", "es", "pt", "it" })
        EXPECT_TRUE (manager.addProductTranslations (code)) << code;

    for (const auto* code : { "de", "EN", "" })
        EXPECT_FALSE (manager.addProductTranslations (code)) << code;

    // French is still installed after the hook was asked about other codes, so asking it must not
    // switch or empty the current mappings.
    EXPECT_EQ (tr ("About"), "A propos");
    EXPECT_EQ (tr ("Set as Default Preset"), utf8 ("Définir comme Preset par défaut"));
}

TEST_F (Localisation, ProductPairsReplaceKeysAndKeepTheFallback)
{
    RecordingManager().setLanguage ("fr");

    // The added pairs are read as case-sensitive (the false argument). "About" already exists and
    // must be replaced, "Zorch only" is new, and the checks below make sure the other French
    // entries and the differently capitalised look-up survive the merge.
    Zorch2::LocalisedStringsManager::addToCurrentMappings (juce::LocalisedStrings (
        utf8 ("language: [french]\ncountries: [fr]\n\"About\" = \"Au sujet\"\n\"Zorch only\" = \"Seulement Zorch\"\n"),
        false));

    EXPECT_EQ (tr ("About"), "Au sujet");
    EXPECT_EQ (tr ("Zorch only"), "Seulement Zorch");
    EXPECT_EQ (tr ("Set as Default Preset"), utf8 ("Définir comme Preset par défaut"));
    EXPECT_EQ (tr ("Cancel"), "Annuler");
}

#if ! JUCE_MAC && ! JUCE_WINDOWS
namespace
{
/** Sets the locale variables for one test and puts the old ones back afterwards. */
class ScopedLocaleEnvironment
{
public:
    // A null argument means that the variable is unset during the test, not left as it was.
    ScopedLocaleEnvironment (const char* language, const char* lcAll, const char* lang)
    {
        // The values are copied into strings before anything changes, because setenv may
        // invalidate the pointers getenv returned.
        for (const auto* name : names)
            if (const auto* value = std::getenv (name))
                saved[name] = value;

        set ("LANGUAGE", language);
        set ("LC_ALL", lcAll);
        // Cleared each time, since LC_MESSAGES takes precedence over LANG and a value from the
        // developer's shell would decide the LANG cases.
        set ("LC_MESSAGES", nullptr);
        set ("LANG", lang);
    }

    ~ScopedLocaleEnvironment()
    {
        for (const auto* name : names)
        {
            const auto found = saved.find (name);
            // A name missing from saved was not set before the test, so it is removed again rather
            // than set to an empty value.
            set (name, found == saved.end() ? nullptr : found->second.c_str());
        }
    }

private:
    static void set (const char* name, const char* value)
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    // Both saving and restoring walk this list, so a variable set in the constructor must also be
    // named here.
    static constexpr const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::map<std::string, std::string> saved;
};
} // namespace

TEST_F (Localisation, SystemLanguageChoosesTheTable)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* storedCode;
        const char* productCode;
        const char* about;
    };

    for (const auto& c :
         { Case { nullptr, "en_GB.UTF-8", nullptr, "en", "en", "About" },
           Case { nullptr, "en", nullptr, "en", "en", "About" }, Case { nullptr, "eng", nullptr, "en", "en", "About" },
           Case { nullptr, "fr_CA.UTF-8", nullptr, "fr", "fr", "A propos" },
           Case { nullptr, "pt_PT.UTF-8", nullptr, "pt", "pt", "Sobre" },
           Case { nullptr, "pt_BR.UTF-8", nullptr, "pt", "pt", "Sobre" },
           Case { nullptr, "it_CH.UTF-8", nullptr, "it", "it", "Informazioni" },
           Case { nullptr, nullptr, "es_419.UTF-8", "es", "es", "Acerca de" },
           Case { nullptr, "de_DE.UTF-8", nullptr, "en", "de", "About" },
           Case { nullptr, "EN", nullptr, "en", "EN", "About" },
           Case { "it:fr", nullptr, "en_US.UTF-8", "it", "it", "Informazioni" },
           Case { nullptr, "C", nullptr, "en", "en", "About" } })
    {
        // Must come before the manager, which already reads the locale while it is being
        // constructed.
        const ScopedLocaleEnvironment environment (c.language, c.lcAll, c.lang);
        const auto what = juce::String (c.lcAll != nullptr ? c.lcAll : c.lang);

        RecordingManager manager;
        EXPECT_EQ (manager.getLanguageCode(), c.storedCode) << what << ": on construction";

        // Drops what was recorded so far, so the check below covers the explicit detection alone.
        // For "de_DE" the hook gets "de" while the stored code is "en".
        manager.productCodes.clear();
        manager.detectSystemLanguage();

        EXPECT_EQ (manager.getLanguageCode(), c.storedCode) << what;
        EXPECT_EQ (manager.productCodes, juce::StringArray (c.productCode)) << what;
        EXPECT_EQ (tr ("About"), utf8 (c.about)) << what;
    }
}

TEST_F (Localisation, EveryNewProcessorInstallsTheSystemLanguage)
{
    {
        // The inner scope destroys the processor and restores the variables before the second half
        // starts. The second processor must then replace Spanish with French, which fails if
        // detection happens just once per process.
        const ScopedLocaleEnvironment environment (nullptr, "es_ES.UTF-8", nullptr);
        const vn::Zorch2::PluginAudioProcessor processor;
        EXPECT_EQ (tr ("Delete Preset"), "Borrar");
    }

    const ScopedLocaleEnvironment environment (nullptr, "fr_FR.UTF-8", nullptr);
    const vn::Zorch2::PluginAudioProcessor processor;
    EXPECT_EQ (tr ("Delete Preset"), "Supprimer");
}
#endif

//==============================================================================
TEST (LocalisationTables, HeadersAndWellFormedLines)
{
    for (const auto& table : tables)
    {
        const auto parsed = parse (table);

        // Fatal on purpose, since the next two lines index the header without a further check.
        ASSERT_EQ (parsed.headerLines.size(), 2u) << table.code;
        EXPECT_EQ (parsed.headerLines[0], table.firstLine) << table.code;
        EXPECT_EQ (parsed.headerLines[1], table.secondLine) << table.code;
        EXPECT_TRUE (parsed.malformedLines.empty())
            << table.code << ": " << (parsed.malformedLines.empty() ? "" : parsed.malformedLines.front());

        // JUCE's own reading finds every key this stricter reading finds.
        const juce::LocalisedStrings juceReading (juce::String::createStringFromData (table.data, table.size), false);
        EXPECT_EQ ((size_t) juceReading.getMappings().size(), keysOf (parsed).size()) << table.code;
        EXPECT_EQ (juceReading.getLanguageName(),
                   juce::String (table.firstLine).fromFirstOccurrenceOf (": ", false, false))
            << table.code;

        for (const auto& p : parsed.pairs)
        {
            // Compares the lists in order, so a translation that drops, renames or reorders a
            // placeholder fails.
            EXPECT_EQ (placeholdersIn (p.key), placeholdersIn (p.value)) << table.code << ": " << p.key;
            // The number of "**" markers must match as well, so a translation cannot lose half of
            // a pair.
            EXPECT_EQ (countOf (p.key, "**"), countOf (p.value, "**")) << table.code << ": " << p.key;
            if (p.key.back() == ' ')
            {
                EXPECT_EQ (p.value.back(), ' ')
                    << table.code << ": a key ending in a blank is a prefix, so is its value: " << p.key;
            }
        }
    }
}

TEST (LocalisationTables, EveryTableHoldsTheEnglishKeysSaveItsListedDifferences)
{
    const auto english = keysOf (parse (tables[0]));
    // Guards against a reference that parsed to little or nothing, with which the loops below
    // would pass without checking much.
    ASSERT_GT (english.size(), 300u);

    for (const auto& differences : keyDifferences)
    {
        const auto* table = &tables[0];
        for (const auto& t : tables)
            if (std::string (t.code) == differences.code)
                table = &t;

        const auto keys = keysOf (parse (*table));

        // Expects a count of 1 for an English key, or 0 when the list says the table lacks it, so
        // an outdated entry in lacks fails too.
        for (const auto& key : english)
            EXPECT_EQ (keys.count (key), differences.lacks.count (key) == 0 ? 1u : 0u)
                << differences.code << ": " << key;

        for (const auto& key : keys)
            EXPECT_TRUE (english.count (key) == 1 || differences.adds.count (key) == 1)
                << differences.code << " adds an unlisted key: " << key;

        for (const auto& key : differences.adds)
            EXPECT_EQ (keys.count (key), 1u) << differences.code << " lacks its added key: " << key;
    }
}

TEST (LocalisationTables, EnglishValuesEqualTheirKeysSaveTheListedOnes)
{
    const std::map<std::string, std::string> exceptions {
        { "Delete Preset", "Delete" },
        { "Checked parameters will not get changed when loading presets",
          "Checked parameters will not change when loading presets" },
        { "Copy to clipboard", "Copy to clipboard      " },
        { pleaseSelectWithBreak, pleaseSelect },
        { "Display sync delay times as:", "Synced times:" },
        { "Adjust the modulation depth of the drive control", "Adjust the modulation depth of the drive" },
        { "Adjust the modulation depth of the crush control", "Adjust the modulation depth of the crush" },
        { "Adjust the modulation depth of the downsample control", "Adjust the modulation depth of the downsample" },
    };

    // Uses the last value per key because a key may occur twice with different values. lastValues
    // returns its own map, which the loop keeps alive after the parsed table it came from is gone.
    for (const auto& [key, value] : parse (tables[0]).lastValues())
    {
        const auto exception = exceptions.find (key);
        EXPECT_EQ (value, exception == exceptions.end() ? key : exception->second) << key;
    }
}

TEST (LocalisationTables, EditorTextsHaveEntriesInEveryTable)
{
    // Texts the editor passes through juce::translate; those an unlisted table lacks on
    // purpose are left out.
    const char* editorTexts[] = {
        "Save",
        "Save as",
        "Init",
        "Manual",
        "Cancel",
        "Theme",
        "Default",
        "yes",
        "no",
        "close",
        "Randomize parameters",
        "Copy the active state to the inactive one",
        "Copy to clipboard",
        "Paste from clipboard",
        "Show preset in Finder",
        "Show preset in file manager",
        "User Presets",
        "Vornak Presets",
        "Designer Presets",
        "Overwrite preset?",
        "The preset \"%preset%\" already exists.",
        "Do you want to replace it?",
        "Do you want to import your %plugin% presets",
        "Don't ask me again",
        "An update is available",
        "you have",
        "proceed to download page",
        "Drive Oversample",
        "Adjusts the amount of drive/distortion applied to the signal",
        "Crush : bit depth reduction",
        "Downsample : sample rate reduction",
        "Character: adds extra saturation and harmonics (scales with Drive)",
        "Dither noise level",
        "Jitter. Randomises downsampling timing",
        "Use %source% to modulate the filter's resonance",
        "Set the filter type to comb",
        "Filter Position: Input or Output",
        "Enable or disable the filter",
        "Link Dry and Wet levels while preserving their dB offset",
        "Enable Phat Mode for extra character",
        "Sets the compression strength",
        "Show LFO A controls",
        "LFO A Global Depth",
        "LFO B Global Depth",
        "LED indicating the LFO output state",
        "Adjust the LFO speed",
        "Stereo LFO: Sets the phase offset between the left and right channels",
        "Next waveform",
        "Click to choose an LFO waveform",
    };

    for (const auto& table : tables)
    {
        const auto keys = keysOf (parse (table));

        for (const auto* text : editorTexts)
            EXPECT_EQ (keys.count (text), 1u) << table.code << ": " << text;

        // English is left out because it is not listed with this key.
        if (std::string (table.code) != "en")
        {
            EXPECT_EQ (keys.count (lfoSpeedPlain), 1u) << table.code;
        }
    }
}
