#include "engine/PluginAudioProcessor.h"

#include "engine/ParameterLayout.h"
#include "engine/PresetBanks.h"
#include "engine/RandomiserSetup.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    constexpr const char* webServer = "https://vornak.example";
}

PluginAudioProcessor::PluginAudioProcessor()
    : pluginCore::PluginProcessor (BusesProperties()
                                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                   createParameterLayout(),
                                   PresetBanks::getFactoryFolder(),
                                   PresetBanks::getUserFolder(),
                                   PresetBanks::getDesignerFolder(),
                                   PresetBanks::getInitPresetFile(),
                                   PresetBanks::presetExtension,
                                   {},
                                   data::appendDefaultViewState),
      uiView (settingsTree.getOrCreateChildWithName (ViewIds::uiView, nullptr), &undoManager)
{
    randomiser = createRandomiser (*this);

    theme.factoryThemesFolder = [this] {
        return presetsManager.factoryFolder.getParentDirectory().getChildFile ("themes");
    };
    theme.userThemesFolder = [this] { return presetsManager.userFolder.getParentDirectory().getChildFile ("themes"); };
    restoreSelectedTheme (theme);
}

PluginAudioProcessor::~PluginAudioProcessor() = default;

void PluginAudioProcessor::reset() {}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

juce::String PluginAudioProcessor::getReleaseNotesUrl() const
{
    return juce::String (webServer) + "/releaseNotes/zorch2";
}

juce::String PluginAudioProcessor::getProductPageUrl() const { return juce::String (webServer) + "/product/zorch"; }

juce::URL PluginAudioProcessor::getManualUrl() const
{
    return juce::URL (getReleaseNotesUrl()).getChildURL ("manual.html?s=zorch2&v=" + getVersionString (true));
}

void PluginAudioProcessor::prepareDsp (double, int) {}

void PluginAudioProcessor::processDsp (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void PluginAudioProcessor::restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState)
{
    pluginCore::PluginProcessor::restoreStateFromXml (xml, withEditorState);

    // A host state without a view state would otherwise leave it out of every later save.
    uiView.keepAttachedTo (settingsTree);
}

juce::String PluginAudioProcessor::getVersionInfoText() const
{
    return "v" + getVersionString (false) + " - " + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + " ("
           + getBuildArchitecture() + ")";
}

juce::String getBuildArchitecture()
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return "arm";
#elif defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__arm__)
    return "arm32";
#else
    return "unknown";
#endif
}

} // namespace vn::Zorch2
