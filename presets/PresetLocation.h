#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vn::pluginCore
{

class PresetsManager;

/** A reference to a preset as stored outside the preset files (host state, settings): a
    bank plus a path inside that bank's folder.
*/
class PresetLocation
{
public:
    enum class Root : std::int32_t
    {
        none = -1,
        FACTORY = 0,
        USER = 1,
        DESIGNER = 2
    };

    /** A location for reading: the manager's bank folders, no bank, empty path. */
    explicit PresetLocation (const PresetsManager& manager);

    /** The location of a file: the first bank whose folder holds it, and the path below that
        folder; no bank and an empty path for a file outside the banks.
    */
    PresetLocation (const PresetsManager& manager, const juce::File& presetFile);

    /** The bank's folder, or an empty file when there is no bank. */
    juce::File getBankFolder() const;

    /** The file the location names. Only a relative path that stays inside its bank's folder
        names one: a location without a bank, an absolute path or one that climbs out of the
        folder gives an empty file, since stored locations come from outside.
    */
    juce::File getFile() const;

    static juce::String getRootText (Root root);

    const PresetsManager& manager;
    juce::File factoryFolder, userFolder, designerFolder;
    Root root = Root::none;
    juce::String path;
};

/** Writes "root" (only when the location has a bank) and then "path". */
void writePresetLocation (const PresetLocation& location, juce::XmlElement& element);

/** Reads "root" (exactly "FACTORY", "USER" or "DESIGNER"; other texts keep the bank) and
    "path" (a missing attribute keeps the path).
*/
void readPresetLocation (PresetLocation& location, const juce::XmlElement& element);

} // namespace vn::pluginCore
