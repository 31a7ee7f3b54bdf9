/*
 * Shows the tooltip of the component under the mouse as formatted text. A timer polls the mouse,
 * and when the tip or the component changes, displayedText is updated and updateTooltipLayout
 * turns it into layoutText, which paint merely draws. New fonts and a new size rebuild the layout
 * through the same method.
 */
#include "TooltipDisplayComponent.h"

#include "core/platform/HostActivity.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::pluginCore
{

TooltipDisplayComponent::TooltipDisplayComponent()
    : normalFont (14.0f, juce::Font::plain),
      emphasisedFont (normalFont.boldened())
{
    layoutText.setJustification (juce::Justification::centredLeft);
    layoutText.setWordWrap (juce::AttributedString::byWord);
    layoutText.setLineSpacing (0.0f);

    // Called by hand to set the initial opacity, as JUCE calls it only when a colour changes.
    colourChanged();
    startTimer (pollIntervalMs);
}

TooltipDisplayComponent::~TooltipDisplayComponent() { stopTimer(); }

void TooltipDisplayComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // The left margin is a third of the height, 10 pixels for a height of 30, and is capped at the
    // width so that the text area never gets a negative width.
    const auto x0 = juce::jmin (getWidth(), getHeight() / 3);
    layoutText.draw (g, juce::Rectangle<int> (x0, 0, getWidth() - x0, getHeight()).toFloat());
}

void TooltipDisplayComponent::resized()
{
    const auto height = 0.5f * (float) getHeight();
    normalFont.setHeight (height);
    emphasisedFont.setHeight (height);
    updateTooltipLayout();
}

void TooltipDisplayComponent::setFonts (const juce::Font& normal, const juce::Font& emphasised)
{
    // The heights stay those set by resized, so setFonts may be called before or after the
    // component gets its size.
    normalFont = normal.withHeight (normalFont.getHeight());
    emphasisedFont = emphasised.withHeight (emphasisedFont.getHeight());
    updateTooltipLayout();
}

void TooltipDisplayComponent::colourChanged() { setOpaque (findColour (backgroundColourId).isOpaque()); }

void TooltipDisplayComponent::timerCallback()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A touch does not hover, so it counts as no component and clears the text.
    auto* comp = source.isTouch() ? nullptr : source.getComponentUnderMouse();

    // Over another window (an open menu, another instance's editor) the text stays as it is.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>(); editor != nullptr && comp != nullptr)
        if (! editor->isParentOf (comp))
            return;

    // Stays empty unless all the checks below pass, and an empty tip removes the text shown.
    juce::String tip;

    // Whether the host is in front, not whether a JUCE window has the keyboard focus: inside a
    // host that is not a JUCE program the focus stays with the host until the editor is clicked.
    if (comp != nullptr && platform::isHostApplicationActive())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (comp))
            if (! comp->isCurrentlyBlockedByAnotherModalComponent())
                tip = client->getTooltip();

    // Another component counts as a change even when its tip is the same.
    const auto changed = tip != lastTooltip || comp != lastComponentUnderMouse;
    lastComponentUnderMouse = comp;
    lastTooltip = tip;

    if (! changed)
        return;

    if (tip.isNotEmpty())
    {
        displayedText = tip;
        updateTooltipLayout();
    }
    else if (displayedText.isNotEmpty())
    {
        // Reached only while a text is shown, so moving between components without tooltips causes
        // no rebuild.
        displayedText.clear();
        updateTooltipLayout();
    }
}

void TooltipDisplayComponent::updateTooltipLayout()
{
    ++layoutCount;
    layoutText.clear();

    if (displayedText.isEmpty())
    {
        layoutText.append (defaultText, normalFont, findColour (defaultTextColourId));
    }
    else
    {
        const auto normal = findColour (textColourId);
        const auto emphasis = findColour (emphasisedTextColourId);
        auto rest = displayedText;
        auto emphasised = false;

        // Each "**" ends a run and flips the emphasis. "Cut **low** end" gives "Cut " in normal,
        // "low" in emphasised and " end" in normal style.
        while (rest.isNotEmpty())
        {
            const auto i = rest.indexOf ("**");

            if (i < 0)
            {
                // The text after the last marker is always in normal style, so in "a **b" the b is
                // not emphasised.
                layoutText.append (rest, normalFont, normal);
                break;
            }

            layoutText.append (rest.substring (0, i), emphasised ? emphasisedFont : normalFont,
                               emphasised ? emphasis : normal);

            rest = rest.substring (i + 2);
            emphasised = ! emphasised;
        }
    }

    repaint();
}

} // namespace vn::pluginCore
