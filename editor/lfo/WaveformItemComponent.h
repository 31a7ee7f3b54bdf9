#pragma once

#include "editor_framework/FilledPathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** An item of the waveform menu: the waveform's icon, square, sized with the editor. The menu
    triggers the item itself when it is clicked. */
class WaveformItemComponent : public juce::PopupMenu::CustomComponent
{
public:
    WaveformItemComponent();
    ~WaveformItemComponent() override;

    void resized() override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    /** The item's side at the editor's design width. */
    static constexpr int designSide = 100;

    std::unique_ptr<pluginCore::AnimatedFilledPathButton> iconButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformItemComponent)
};

} // namespace vn::Zorch2
