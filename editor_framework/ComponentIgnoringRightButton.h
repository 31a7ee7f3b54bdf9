#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vn::pluginCore
{

/** True for a plain click that a control should handle itself: not the platform's popup-menu
    click (right button, or ctrl-click on macOS) and not ctrl, alt and command held together.
    Those clicks are left to the control's owner, e.g. for context menus. */
inline bool isPlainClick (const juce::ModifierKeys& mods) noexcept
{
    const auto allThree = mods.isCtrlDown() && mods.isAltDown() && mods.isCommandDown();
    return ! mods.isPopupMenu() && ! allThree;
}

/** Wraps a component so that popup-menu clicks never reach its own mouse handling. Other mouse
    listeners of the component (an animator, an owner's menu) still receive them. */
template <typename T>
class ComponentIgnoringRightButton : public T
{
public:
    template <typename... Args>
    explicit ComponentIgnoringRightButton (Args&&... args)
        : T (std::forward<Args> (args)...)
    {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (isPlainClick (e.mods))
            T::mouseDown (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (isPlainClick (e.mods))
            T::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (isPlainClick (e.mods))
            T::mouseDoubleClick (e);
    }
};

} // namespace vn::pluginCore
