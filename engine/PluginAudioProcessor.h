#pragma once

#include "core/PluginProcessor.h"
#include "engine/ProductLocalisation.h"
#include "engine/ThemeState.h"
#include "engine/UIView.h"

namespace vn::Zorch2
{

/** The Zorch2 effect: its parameters, its processing chain and its texts. */
class PluginAudioProcessor : public pluginCore::PluginProcessor
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::String getReleaseNotesUrl() const override;
    juce::String getProductPageUrl() const override;
    juce::URL getManualUrl() const override;

    void prepareDsp (double sampleRate, int maximumBlockSize) override;
    int getMaximumLatencySamples (const juce::dsp::ProcessSpec&) override { return maximumLatencySamples; }
    void processDsp (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::String getVersionInfoText() const override;
    bool isBeta() const override { return false; }

    void restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState) override;

    static constexpr int maximumLatencySamples = 2048;

    //==============================================================================
    /** The product's own hold on the process-wide settings (the editor reads its settings here). */
    std::shared_ptr<pluginCore::PluginGlobalSettings::InnerData> productSettings {
        pluginCore::PluginGlobalSettings::getInstance()
    };
    ThemeState theme;
    data::UIView uiView;

    /** Last, so that the product's texts are installed once everything else exists. */
    LocalisedStringsManager productLocalisation;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};

/** The processor architecture this binary was built for, as shown in the about text. */
juce::String getBuildArchitecture();

} // namespace vn::Zorch2
