#pragma once

#include "editor_framework/PluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vn::Zorch2
{

class PluginAudioProcessor;

/** The Zorch2 editor: a window of fixed proportions (2.54) laid out on a 3114 x 1226 design.
    Every parameter has a control; the drive knob sits at its place in the design.
*/
class PluginAudioProcessorEditor : public pluginCore::PluginEditor
{
public:
    explicit PluginAudioProcessorEditor (PluginAudioProcessor&);
    ~PluginAudioProcessorEditor() override;

    std::pair<juce::Point<int>, juce::Point<int>> getResizeLimits() const override;
    double getFixedAspectRatio() const override { return 2.54; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int designWidth = 3114;
    static constexpr int designHeight = 1226;

    /** A rectangle of the design scaled to the editor's size. */
    juce::Rectangle<int> scaledDesignRect (juce::Rectangle<int> design) const;

private:
    struct ParameterControl;

    PluginAudioProcessor& processor;
    std::vector<std::unique_ptr<ParameterControl>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};

} // namespace vn::Zorch2
