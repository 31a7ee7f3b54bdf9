#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vn::Zorch2
{

class PluginAudioProcessor;

/** Presets of the product's first generation ("Zorch"), and their conversion into presets
    of this one.

    One rule decides which old presets are still to import, for the question that offers the
    import and for the conversion alike: an old preset is pending while it reads as a
    first-generation preset and nothing exists yet at its place in the USER bank. A converted
    preset is written only once the conversion has succeeded, so a preset that cannot be
    read never blocks a later import and never leaves an empty file behind.
*/

/** The folder "presets" of the company's and product's folder among the user's data
    (~/Library/Application Support on macOS), each level created when missing; its full path.
*/
juce::String getLegacyPresetsFolder (const juce::String& company, const juce::String& product);

/** The parsed file when its root is exactly "Zorch"; null otherwise. */
std::unique_ptr<juce::XmlElement> readLegacyPreset (const juce::File& file);

/** Rewrites a first-generation preset in place into the current preset layout. stateTag is
    the current root tag ("Zorch2"), version the compact version text.
*/
void convertLegacyPreset (juce::XmlElement& root, const juce::String& stateTag, const juce::String& version);

/** Where the converted preset goes: the same path below the destination folder, with the
    preset extension; an empty file when that path would leave the destination folder.
*/
juce::File getConvertedPresetFile (const juce::File& source,
                                   const juce::File& sourceFolder,
                                   const juce::File& destinationFolder,
                                   const juce::String& presetExtension);

/** Every first-generation preset below the source folder still to be imported. */
juce::Array<juce::File> findPendingLegacyPresets (const juce::File& sourceFolder,
                                                  const juce::File& destinationFolder,
                                                  const juce::String& presetExtension);

/** Converts every pending preset below the source folder into the destination folder. Asks
    shouldExit before each file and reports the progress i / n after each file i of n that
    was not already present at the destination.
*/
void convertLegacyPresets (const juce::File& sourceFolder,
                           const juce::File& destinationFolder,
                           const juce::String& presetExtension,
                           const juce::String& stateTag,
                           const juce::String& version,
                           const std::function<bool()>& shouldExit,
                           const std::function<void (double)>& setProgress);

//==============================================================================
/** Imports the first-generation presets into the USER bank on its own thread, behind a
    progress window; sends a change message when it has finished.
*/
class ZorchPresetConverter : public juce::ThreadWithProgressWindow,
                             public juce::ChangeBroadcaster
{
public:
    ZorchPresetConverter (PluginAudioProcessor& processor,
                          const juce::File& sourceFolder,
                          const juce::File& destinationFolder,
                          const juce::String& presetExtension);
    ~ZorchPresetConverter() override;

    /** The conversion walk; the thread's entry point. */
    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** The presets the walk would convert now. */
    juce::Array<juce::File> findPendingFiles() const;

    PluginAudioProcessor& processor;
    const juce::File sourceFolder, destinationFolder;
    const juce::String presetExtension;

private:
    JUCE_DECLARE_NON_COPYABLE (ZorchPresetConverter)
};

} // namespace vn::Zorch2
