#pragma once

#include "core/PluginProcessor.h"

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

    static constexpr int maximumLatencySamples = 2048;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};

/** The processor architecture this binary was built for, as shown in the about text. */
juce::String getBuildArchitecture();

} // namespace vn::Zorch2
