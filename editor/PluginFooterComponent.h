#pragma once

#include "editor_framework/PluginComboBoxControl.h"
#include "editor_framework/TooltipDisplayComponent.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** The process-wide "showTooltips" setting; true when it was never set. */
bool getShowTooltips (PluginAudioProcessor&);

/** Caption and combo box of the drive stage's oversampling factor. */
class OversamplingControlComponent : public juce::Component
{
public:
    explicit OversamplingControlComponent (PluginAudioProcessor&);
    ~OversamplingControlComponent() override;

    void resized() override;

    pluginCore::PluginComboBoxControl comboControl;
    juce::Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingControlComponent)
};

/** The band under the main panel: the tooltip area at the left, the oversampling choice
    towards the right. A right-click anywhere in it switches the tooltip area on or off for
    every instance in the process. */
class PluginFooterComponent : public juce::Component
{
public:
    explicit PluginFooterComponent (PluginAudioProcessor&);
    ~PluginFooterComponent() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** The tooltip switch menu, shown asynchronously at the mouse. */
    void showFooterMenu();

    PluginAudioProcessor& processor;
    pluginCore::TooltipDisplayComponent tooltipArea;
    OversamplingControlComponent oversamplingControl;

private:
    void applyMenuResult (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginFooterComponent)
};

} // namespace vn::Zorch2
