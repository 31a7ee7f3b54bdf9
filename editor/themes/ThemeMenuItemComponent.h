#pragma once

#include "engine/ThemeState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::Zorch2
{

/** One entry of the theme menu: the theme's name and its three colours as dots, the theme in
    use marked. While the menu highlights the entry it may preview the theme: its timer watches
    the highlight and the arrow keys, because only keyboard navigation previews (a mouse
    passing over the entries must not repaint the editor in every theme it crosses).
*/
class ThemeMenuItemComponent : public juce::PopupMenu::CustomComponent,
                               private juce::Timer
{
public:
    ThemeMenuItemComponent (juce::String name,
                            ThemeColours colours,
                            bool ticked,
                            std::function<void()> onArrowKeyDown,
                            std::function<void()> onMouseActivity,
                            std::function<bool()> isPreviewAllowed,
                            std::function<void()> previewTheme);
    ~ThemeMenuItemComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    /** Stops the timer and forgets the callbacks: after this the entry only paints. The menu
        may keep the entry alive after its owner has gone; nothing may call back then. */
    void detach();

    /** Whether the entry still watches its highlight and the arrow keys. */
    bool isWatching() const noexcept { return isTimerRunning(); }

    const juce::String name;
    const ThemeColours colours;
    const bool ticked;

private:
    void timerCallback() override;

    bool wasHighlighted = false;
    std::function<void()> onArrowKeyDown;
    std::function<void()> onMouseActivity;
    std::function<bool()> isPreviewAllowed;
    std::function<void()> previewTheme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeMenuItemComponent)
};

} // namespace vn::Zorch2
