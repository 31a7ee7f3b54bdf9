#pragma once

#include "editor_framework/FilledPathButton.h"
#include "editor_framework/ParameterLink.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** Shows an LFO's waveform as an icon in the LFO's colour; a click opens a menu of the six
    waveforms with the current one marked, and the choice sets the waveform parameter.
*/
class WaveformButton : public juce::Component
{
public:
    WaveformButton (PluginAudioProcessor& processor, const juce::String& waveformParameterID, juce::Colour lfoColour);
    ~WaveformButton() override;

    void resized() override;

    /** Recolours the icon and the menu's marked item. */
    void setLfoColour (juce::Colour colour);

    /** Fills the menu from the parameter's choices, marking the current one. */
    void rebuildWaveformMenu();

    /** Opens the menu asynchronously inside the editor (the icon's click). */
    void showWaveformMenu();

    /** The number of real waveforms; the choices after them are reserved. */
    static constexpr int numWaveforms = 6;

    PluginAudioProcessor& processor;
    juce::Colour lfoColour;
    const juce::Array<juce::Path> waveformIcons;
    juce::PopupMenu waveformMenu;
    juce::AudioParameterChoice* waveformParameter = nullptr;
    std::unique_ptr<pluginCore::ParameterLink> waveformMenuAttachment;
    std::unique_ptr<pluginCore::AnimatedFilledPathButton> iconButton;

private:
    void waveformChanged();
    juce::Path iconAt (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformButton)
};

} // namespace vn::Zorch2
