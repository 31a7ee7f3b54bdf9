#pragma once

#include "core/LocalisedStringsManager.h"

namespace vn::Zorch2
{

/** The product's language manager: the shared tables plus Zorch2's own, installed on top. */
class LocalisedStringsManager : public vn::pluginCore::LocalisedStringsManager
{
public:
    LocalisedStringsManager() = default;

    /** Adds Zorch2's pairs for "en", "fr", "es", "pt" or "it" to the installed mappings and
        returns true; returns false for any other code.
    */
    bool addProductTranslations (const juce::String& languageCode) override;

    /** Installs a copy of the current mappings with the given pairs set into it, an equal
        key taking the new value. The installed mappings are never changed in place, since
        juce::translate may be reading them on another thread. Nothing happens without
        current mappings or without pairs.
    */
    static void addToCurrentMappings (const juce::LocalisedStrings& pairs);
};

} // namespace vn::Zorch2
