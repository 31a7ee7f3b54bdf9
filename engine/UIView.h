#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vn::Zorch2::data
{

/** The editor's view state that belongs to the project: which LFO tab is shown. It lives in
    the processor's "Settings" tree, so the host saves it and presets never carry it.
*/
class UIView : public juce::ValueTree::Listener
{
public:
    /** Binds to the tree's "SELECTED_LFO_TAB" and selects the first tab. */
    UIView (juce::ValueTree viewTree, juce::UndoManager* undoManager);
    ~UIView() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    /** Puts the view tree back into the settings tree when a restore without a view state
        took it out, so that it keeps being saved with the project.
    */
    void keepAttachedTo (juce::ValueTree& settingsTree);

    /** 0 shows LFO A, 1 LFO B; written without undo. */
    juce::CachedValue<int> selectedLfoTab;
    juce::ValueTree state;
    juce::UndoManager* undoManager;

private:
    JUCE_DECLARE_NON_COPYABLE (UIView)
};

/** Appends a view-state tree on the first tab to the given settings tree (when it is valid):
    the processor's settings initialiser, run before the A/B slots are first filled.
*/
void appendDefaultViewState (juce::ValueTree& settingsTree);

} // namespace vn::Zorch2::data
