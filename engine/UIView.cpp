#include "engine/UIView.h"

#include "engine/Zorch2Ids.h"

namespace vn::Zorch2::data
{

UIView::UIView (juce::ValueTree viewTree, juce::UndoManager* undoManagerToUse)
    : state (std::move (viewTree)),
      undoManager (undoManagerToUse)
{
    state.addListener (this);
    selectedLfoTab.referTo (state, ViewIds::selectedLfoTab, nullptr, 0);
    selectedLfoTab = 0;
}

UIView::~UIView() { state.removeListener (this); }

void UIView::keepAttachedTo (juce::ValueTree& settingsTree)
{
    if (state.isValid() && ! state.getParent().isValid())
        settingsTree.appendChild (state, nullptr);
}

void appendDefaultViewState (juce::ValueTree& settingsTree)
{
    juce::ValueTree view (ViewIds::uiView);

    // The view writes its tab without undo, so no undo manager is needed here; the processor
    // that calls this is still being built.
    {
        const UIView temporary (view, nullptr);
    }

    if (settingsTree.isValid())
        settingsTree.appendChild (view, nullptr);
}

} // namespace vn::Zorch2::data
