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

} // namespace vn::Zorch2::data
