/*
 * Lays the product's own translation pairs over the mappings JUCE is using. A language code picks
 * a table, the table's text is parsed, and its pairs go into a copy that replaces the installed
 * object. The shared mappings must be installed first, or there is nothing to merge into.
 */
#include "engine/ProductLocalisation.h"

#include <memory>

namespace vn::Zorch2
{

namespace
{
    struct ProductTable
    {
        const char* code;
        const char* text;
    };

    // Zorch2 needs nothing beyond the shared tables yet; its own pairs go below the headers.
    const ProductTable productTables[] = {
        { "en", "language: [english]\ncountries: [en]\n" },
        { "fr", "language: [french]\ncountries: [fr]\n" },
        { "es", "language: [spanish]\ncountries: [es]\n\n" },
        { "pt", "language: [portuguese (br)]\ncountries: [pt]\n" },
        { "it", "language: [italian]\ncountries: [it]\n\n" },
    };
} // namespace

bool LocalisedStringsManager::addProductTranslations (const juce::String& code)
{
    for (const auto& table : productTables)
    {
        // The match is exact and case-sensitive: "pt" finds a table, "PT" or "pt-BR" does not.
        if (code == table.code)
        {
            addToCurrentMappings (juce::LocalisedStrings (juce::String::fromUTF8 (table.text), false));
            return true;
        }
    }

    return false;
}

void LocalisedStringsManager::addToCurrentMappings (const juce::LocalisedStrings& pairs)
{
    const auto* current = juce::LocalisedStrings::getCurrentMappings();

    if (current == nullptr || pairs.getMappings().size() == 0)
        return;

    auto merged = std::make_unique<juce::LocalisedStrings> (*current);
    merged->addStrings (pairs);
    // JUCE takes ownership here and deletes the object it replaces, so current must not be used
    // afterwards.
    juce::LocalisedStrings::setCurrentMappings (merged.release());
}

} // namespace vn::Zorch2
