#include "core/LocalisedStringsManager.h"

#include "core/platform/PreferredLanguages.h"

#include <Zorch2Assets.h>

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
    const auto* table = &builtInTables[0];
    auto hasTable = false;

    for (const auto& candidate : builtInTables)
    {
        if (code == candidate.code)
        {
            table = &candidate;
            hasTable = true;
            break;
        }
    }

    languageCode = table->code;

    // Exact keys first; a text that only differs in letter case ("Set as Default Preset")
    // still finds its entry through the case-insensitive copy.
    const auto text = juce::String::createStringFromData (table->data, table->size);
    auto mappings = std::make_unique<juce::LocalisedStrings> (text, false);
    mappings->setFallback (new juce::LocalisedStrings (text, true));
    juce::LocalisedStrings::setCurrentMappings (mappings.release());

    addProductTranslations (code);
    return hasTable;
}

bool LocalisedStringsManager::addProductTranslations (const juce::String&) { return false; }

} // namespace vn::pluginCore
