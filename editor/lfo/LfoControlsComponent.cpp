/*
 * Ties the two LFO strips and their control pages to one stored tab value. A press on a strip
 * calls selectTab(), which only writes that value; valueChanged() then sets the toggle states and
 * shows one page, so a change made elsewhere in the view state takes the same path. Theme colours
 * are pushed down through colourChanged(), and a timer that runs only while the section is showing
 * feeds both LEDs.
 */
#include "editor/lfo/LfoControlsComponent.h"

#include "editor/panels/PanelHelpers.h"

namespace vn::Zorch2
{

LfoControlsComponent::LfoControlsComponent (PluginAudioProcessor& processorToUse)
    : processor (processorToUse),
      lfoA (&processor.lfoA),
      lfoB (&processor.lfoB),
      title ({}, "L F O s"),
      selectedTabValue (
          processor.uiView.state.getPropertyAsValue (ViewIds::selectedLfoTab, processor.uiView.undoManager, false)),
      lfoALabel (processor, "A", Zorch2Params::lfoA, themeColour (processor.theme.colours.lfoA)),
      lfoBLabel (processor, "B", Zorch2Params::lfoB, themeColour (processor.theme.colours.lfoB)),
      lfoAControls (processor, Zorch2Params::lfoA, themeColour (processor.theme.colours.lfoA)),
      lfoBControls (processor, Zorch2Params::lfoB, themeColour (processor.theme.colours.lfoB)),
      visibilityObserver (*this)
{
    // Added first, so the title and the strips lie above them.
    addAndMakeVisible (lfoAControls);
    addAndMakeVisible (lfoBControls);

    title.setJustificationType (juce::Justification::centredLeft);
    title.getProperties().set ("cat", 2);

    addAndMakeVisible (title);
    addAndMakeVisible (lfoALabel);
    addAndMakeVisible (lfoBLabel);

    lfoALabel.tabButton.getProperties().set ("cat", 2);
    lfoBLabel.tabButton.getProperties().set ("cat", 2);
    lfoALabel.tabButton.setTooltip (juce::translate ("Show LFO A controls"));
    lfoBLabel.tabButton.setTooltip (juce::translate ("Show LFO B controls"));

    lfoALabel.onMouseDown = [this] { selectTab (0); };
    lfoBLabel.onMouseDown = [this] { selectTab (1); };

    selectedTabValue.addListener (this);
    // Adding a listener sends no first call, so the stored tab is applied here by hand.
    valueChanged (selectedTabValue);

    visibilityObserver.onVisibilityChanged = [this] (bool isShowing) { showingChanged (isShowing); };
}

LfoControlsComponent::~LfoControlsComponent()
{
    // A tick reads both strips, so the ticks end before the members are destroyed.
    stopTimer();
    selectedTabValue.removeListener (this);
}

void LfoControlsComponent::resized()
{
    setDesignBounds (title, titleDesignBounds);

    const auto r = title.getRight();
    const auto t = title.getY();
    const auto h = title.getHeight();
    // For a title 200 wide, total is 360 and half is (360 - 18) / 2 = 171: strip A starts at the
    // title's right edge and strip B 189 further on, with a gap of 18 between them.
    const auto total = juce::jmax (0, (int) ((float) title.getWidth() * 1.8f));
    const auto half = (total - (int) ((float) total * 0.05f)) / 2;

    const auto wA = juce::jmin (total, half);
    lfoALabel.setBounds (r, t, wA, h);

    const auto wB = juce::jmin (total - wA, half);
    lfoBLabel.setBounds (r + total - wB, t, wB, h);

    lfoAControls.setBounds (getLocalBounds());
    lfoBControls.setBounds (getLocalBounds());
}

void LfoControlsComponent::colourChanged()
{
    const auto colourA = themeColour (processor.theme.colours.lfoA);
    const auto colourB = themeColour (processor.theme.colours.lfoB);

    lfoALabel.setLfoColour (colourA);
    lfoBLabel.setLfoColour (colourB);

    // The pages read lfoColour inside colourChanged(), so it is assigned before the calls.
    lfoAControls.lfoColour = colourA;
    lfoBControls.lfoColour = colourB;
    lfoAControls.colourChanged();
    lfoBControls.colourChanged();
}

void LfoControlsComponent::timerCallback()
{
    lfoALabel.updateLed (*lfoA);
    lfoBLabel.updateLed (*lfoB);
}

void LfoControlsComponent::valueChanged (juce::Value& value)
{
    if (! value.refersToSameSourceAs (selectedTabValue))
        return;

    selectedTab = (int) value.getValue();

    lfoALabel.tabButton.setToggleState (selectedTab == 0, juce::dontSendNotification);
    lfoBLabel.tabButton.setToggleState (selectedTab != 0, juce::dontSendNotification);
    lfoAControls.setVisible (selectedTab == 0);
    lfoBControls.setVisible (selectedTab != 0);

    repaint();
}

void LfoControlsComponent::selectTab (int tab)
{
    // Read as a bool to match valueChanged(), where a number other than zero means B. Returning
    // early keeps a press on the current tab from reporting a change to the host.
    const auto showsB = (bool) selectedTabValue.getValue();

    if (showsB == (tab != 0))
        return;

    selectedTabValue = tab != 0 ? 1 : 0;
    // The tab is not a parameter, so the host has to be told separately that the state has
    // changed.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void LfoControlsComponent::showingChanged (bool isShowing)
{
    if (isShowing)
    {
        // Current at once, rather than one period late.
        timerCallback();
        startTimer (ledRefreshPeriodMs);
    }
    else
    {
        stopTimer();
    }
}

} // namespace vn::Zorch2
