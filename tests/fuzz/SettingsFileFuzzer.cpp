// The settings file shared by every instance: read by the first holder, used by a new
// processor, merged and written back by the last holder once a key is set.

#include "FuzzSupport.h"

#include "core/GlobalSettings.h"

namespace
{
juce::StringPairArray propertiesOf (const juce::ValueTree& tree)
{
    juce::StringPairArray properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        properties.set (tree.getPropertyName (i).toString(), tree.getProperty (tree.getPropertyName (i)).toString());
    return properties;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using vn::pluginCore::PluginGlobalSettings;

    // A processor's start-up, replayed on the one kept for the run (building a processor for
    // every input would leave little time for inputs): it lets go of the settings and takes
    // them again from the fuzzed file.
    auto& processor = vn::fuzz::sharedProcessor();
    processor.globalSettings.reset();
    processor.productSettings.reset();
    processor.theme.settings.reset();

    const auto file = PluginGlobalSettings::getSettingsFile();
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        vn::fuzz::fail ("cannot write the settings file");

    const auto settings = PluginGlobalSettings::getInstance();
    processor.globalSettings = processor.productSettings = processor.theme.settings = settings;
    vn::Zorch2::restoreSelectedTheme (processor.theme);
    processor.loadDefaultPreset();

    // A key set here, so that the last holder merges and writes (one that set nothing leaves the
    // file alone).
    static juce::int64 run = 0;
    settings->settings.setProperty ("fuzzRun", juce::String (++run), nullptr);

    const auto held = propertiesOf (settings->settings);
    processor.globalSettings.reset();
    processor.productSettings.reset();
    processor.theme.settings.reset();

    // The last holder has written the file: a new first holder reads back what was held.
    const auto reread = PluginGlobalSettings::getInstance();
    if (propertiesOf (reread->settings) != held)
        vn::fuzz::fail ("settings lost in the file: held " + held.getDescription() + ", read back "
                        + propertiesOf (reread->settings).getDescription());

    processor.globalSettings = processor.productSettings = processor.theme.settings = reread;
    vn::fuzz::pumpMessages();
    return 0;
}
