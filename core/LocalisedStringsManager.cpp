#include "core/LocalisedStringsManager.h"

#include "core/platform/PreferredLanguages.h"

#include <Zorch2Assets.h>

#include <iterator>
#include <memory>

namespace vn::pluginCore
{

namespace
{
    struct BuiltInTable
    {
        const char* code;
        const char* data;
        int size;
    };

    // The first entry is also the table of every language without one.
    const BuiltInTable builtInTables[] = {
        { "en", Zorch2Assets::en_txt, Zorch2Assets::en_txtSize },
        { "fr", Zorch2Assets::fr_txt, Zorch2Assets::fr_txtSize },
        { "es", Zorch2Assets::es_txt, Zorch2Assets::es_txtSize },
        { "it", Zorch2Assets::it_txt, Zorch2Assets::it_txtSize },
        { "pt", Zorch2Assets::pt_txt, Zorch2Assets::pt_txtSize },
    };

    /** A table read into mappings twice: with its keys as written, and with keys that match in
        any letter case.
    */
    struct ReadTable
    {
        explicit ReadTable (const BuiltInTable& table)
            : ReadTable (juce::String::createStringFromData (table.data, table.size))
        {
        }

        explicit ReadTable (const juce::String& text) : exactKeys (text, false), anyCaseKeys (text, true) {}

        const juce::LocalisedStrings exactKeys, anyCaseKeys;
    };

    // Reading a table is slow (JUCE looks each key up among those read before it), and every
    // instance installs one as it is made: each table is read once in a process, when first
    // needed, and copied from then on. A local static, so that JUCE's leak counter of the
    // mappings, made while it is, outlives it.
    template <size_t index>
    const ReadTable& readTable()
    {
        static const ReadTable table { builtInTables[index] };
        return table;
    }

    const ReadTable& readTable (size_t index)
    {
        static_assert (std::size (builtInTables) == 5);

        switch (index)
        {
            case 1: return readTable<1>();
            case 2: return readTable<2>();
            case 3: return readTable<3>();
            case 4: return readTable<4>();
            default: return readTable<0>();
        }
    }
} // namespace

LocalisedStringsManager::LocalisedStringsManager() { detectSystemLanguage(); }

LocalisedStringsManager::~LocalisedStringsManager() = default;

void LocalisedStringsManager::detectSystemLanguage()
{
    const auto preferred = platform::getPreferredLanguages();

    // A system that names no language at all gets the language the texts are written in.
    setLanguage (preferred.isEmpty() ? juce::String ("en") : languageCodeForTag (preferred[0]));
}

juce::String LocalisedStringsManager::languageCodeForTag (const juce::String& languageTag)
{
    const auto language = languageTag.upToFirstOccurrenceOf ("-", false, false);

    if (language == "en" || language == "eng")
        return "en";
    if (language == "fr" || language == "fre")
        return "fr";
    if (language == "es" || language == "spa")
        return "es";
    if (language == "pt" || language == "por")
        return "pt";
    if (language == "it" || language == "ita")
        return "it";

    return language;
}

bool LocalisedStringsManager::setLanguage (const juce::String& code)
{
    size_t index = 0;
    auto hasTable = false;

    for (size_t candidate = 0; candidate < std::size (builtInTables); ++candidate)
    {
        if (code == builtInTables[candidate].code)
        {
            index = candidate;
            hasTable = true;
            break;
        }
    }

    languageCode = builtInTables[index].code;

    // Exact keys first; a text that only differs in letter case ("Set as Default Preset")
    // still finds its entry through the case-insensitive copy.
    const auto& table = readTable (index);
    auto mappings = std::make_unique<juce::LocalisedStrings> (table.exactKeys);
    mappings->setFallback (new juce::LocalisedStrings (table.anyCaseKeys));
    juce::LocalisedStrings::setCurrentMappings (mappings.release());

    addProductTranslations (code);
    return hasTable;
}

bool LocalisedStringsManager::addProductTranslations (const juce::String&) { return false; }

} // namespace vn::pluginCore
