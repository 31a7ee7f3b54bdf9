// The LFO section's parts without a display: the LED's halves, the strip's layout and how its
// LED follows the LFO, and the note-value knob's names and menu.

#include "AllocationCounter.h"
#include "EditorControlTestSupport.h"

#include "editor/lfo/Led.h"
#include "editor/lfo/LfoLabelLedComponent.h"
#include "editor/lfo/TimeNoteSlider.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn::test;
using vn::Zorch2::Led;
using vn::Zorch2::LfoLabelLedComponent;
using vn::Zorch2::StereoComplexLFO;
using vn::Zorch2::TimeNoteSlider;

namespace
{

const juce::Colour unlit { 0xff171616 };
const juce::Colour lfoColour { 0xffc69858 };

juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

TEST (Led, EachChannelLightsItsOwnSectorClockwiseFromTwelve)
{
    Led stereo (2);
    stereo.setSize (40, 40);
    stereo.setChannelColour (0, juce::Colours::red);
    stereo.setChannelColour (1, juce::Colours::blue);
    auto image = render (stereo);
    EXPECT_EQ (image.getPixelAt (10, 20), juce::Colours::red) << "left channel, left half";
    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colours::blue) << "right channel, right half";
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff1e1e1eu) << "the background in the corners";

    // Disabled: half opacity over the ellipse's colour.
    stereo.setEnabled (false);
    image = render (stereo);
    EXPECT_EQ (image.getPixelAt (10, 20), juce::Colour (0xff1a1a1a).interpolatedWith (juce::Colours::red, 0.5f));

    // One channel is the whole disc; eight channels each get a slice.
    Led mono (1);
    mono.setSize (40, 40);
    mono.setChannelColour (0, juce::Colours::green);
    image = render (mono);
    EXPECT_EQ (image.getPixelAt (10, 20), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colours::green);

    Led eight (8);
    eight.setSize (80, 80);
    for (int c = 0; c < 8; ++c)
        eight.setChannelColour (c, juce::Colour::fromHSV ((float) c / 8.0f, 1.0f, 1.0f, 1.0f));
    image = render (eight);
    // Channel 0 ends at twelve o'clock (just left of it), channel 7 starts there (just right).
    EXPECT_EQ (image.getPixelAt (37, 10), eight.getChannelColour (0));
    EXPECT_EQ (image.getPixelAt (43, 10), eight.getChannelColour (7));

    EXPECT_EQ (Led (0).getNumChannels(), 1);
    EXPECT_EQ (Led (12).getNumChannels(), 8);
}

struct StripFixture : ProcessorFixture
{
    LfoLabelLedComponent strip { *processor, "A", vn::Zorch2::Zorch2Params::lfoA, lfoColour };
    StereoComplexLFO lfo;

    /** One refresh with the LFO at this frequency and these outputs. */
    void show (float frequency, float left, float right)
    {
        lfo.leftOscillator->publishedFrequency = frequency;
        lfo.lastLeftValue = left;
        lfo.lastRightValue = right;
        strip.updateLed (lfo);
    }

    juce::Colour shown (int channel) const { return strip.led.getChannelColour (channel); }
    static juce::Colour at (float brightness) { return unlit.interpolatedWith (lfoColour, brightness); }
};

TEST_F (StripFixture, LaysOutTabKnobAndLedAtTheDesignSize)
{
    strip.setSize (171, 60);
    EXPECT_EQ (strip.tabButton.getBounds(), juce::Rectangle<int> (0, 0, 76, 60));
    EXPECT_EQ (strip.depthKnob.getBounds(), juce::Rectangle<int> (80, 6, 58, 48));
    EXPECT_EQ (strip.led.getBounds(), juce::Rectangle<int> (142, 15, 29, 29));

    // Presses go to the children (which pass them on to the strip), never to the strip itself.
    bool self = true, children = false;
    strip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    strip.setSize (0, 0);
    EXPECT_TRUE (strip.led.getBounds().isEmpty());
    EXPECT_GE (strip.depthKnob.getWidth(), 0);
}

TEST_F (StripFixture, LedFollowsTheOutputInStepsAndLightsSteadilyWhenFast)
{
    // Black until the first real change.
    EXPECT_EQ (shown (0), juce::Colours::black);
    show (1.0f, 1.0f, 1.0f); // brightness 0: no change from the start
    EXPECT_EQ (shown (0), juce::Colours::black);

    const struct
    {
        float frequency, left, right;
        float brightnessLeft, brightnessRight;
    } steps[] = {
        { 1.0f, 0.0f, 0.5f, 0.999f, 0.5f }, // an output of 0 gives 0.999
        { 1.0f, 0.001f, 0.495f, 0.999f, 0.5f }, // 0.001 too; 0.505 is too small a step
        { 1.0f, 1.0f, 0.485f, 0.0f, 0.515f }, // an output of 1 is dark; 0.515 is a step
        { 25.0f, 0.3f, 0.7f, 1.0f, 1.0f }, // 20 Hz and above: steady
        { 20.0f, 0.3f, 0.7f, 1.0f, 1.0f },
    };

    for (const auto& step : steps)
    {
        show (step.frequency, step.left, step.right);
        EXPECT_EQ (strip.brightness[0], step.brightnessLeft) << step.left;
        EXPECT_EQ (strip.brightness[1], step.brightnessRight) << step.right;
        EXPECT_EQ (shown (0), at (step.brightnessLeft)) << step.left;
        EXPECT_EQ (shown (1), at (step.brightnessRight)) << step.right;
    }

    // The depth scales the light; at 0 both halves go out.
    setPlain (*processor, "lfo0Depth", 50.0f);
    show (25.0f, 0.0f, 0.0f);
    EXPECT_EQ (shown (0), at (0.5f));
    setPlain (*processor, "lfo0Depth", 0.0f);
    show (25.0f, 0.0f, 0.0f);
    EXPECT_EQ (shown (0), unlit);
    EXPECT_EQ (shown (1), unlit);

    // A new colour shows at once at the stored brightness, on the button and knob too.
    setPlain (*processor, "lfo0Depth", 100.0f);
    show (25.0f, 0.0f, 0.0f);
    const juce::Colour other (0xff4c84d6);
    strip.setLfoColour (other);
    EXPECT_EQ (shown (0), other);
    EXPECT_EQ (strip.tabButton.findColour (juce::TextButton::buttonOnColourId), other);
    EXPECT_EQ (strip.depthKnob.findColour (juce::Slider::thumbColourId), other);

    // Nothing read here allocates.
    const ScopedAllocationCounter counter;
    show (1.0f, 0.2f, 0.8f);
    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (counter.getCount(), 0);
    }
}

juce::StringArray itemTexts (const juce::PopupMenu& menu, bool tickedOnly = false)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! tickedOnly || it.getItem().isTicked)
            texts.add (it.getItem().text);
    return texts;
}

TEST_F (ProcessorFixture, NoteValueMenuListsDottedStraightAndTripletColumnsAndTicksTheParameter)
{
    EXPECT_EQ (TimeNoteSlider::makeNoteNames().size(), 33);
    const auto names = TimeNoteSlider::makeNoteNames();
    EXPECT_EQ (names[0], "16/1d");
    EXPECT_EQ (names[19], "1/4");
    EXPECT_EQ (names[23], "1/8t");
    EXPECT_EQ (names[32], "1/64t");

    // What a host change costs on the host's thread without the knob (the processor marks itself
    // dirty on its first change; that is not the knob's business).
    const auto hostChange = [&] (float index) {
        long allocations = 0;
        std::thread host ([&] {
            const ScopedAllocationCounter counter;
            auto& period = param ("lfo0SyncedPeriod");
            period.setValueNotifyingHost (period.convertTo0to1 (index));
            allocations = counter.getCount();
        });
        host.join();
        return allocations;
    };
    hostChange (20.0f);
    const auto withoutKnob = hostChange (19.0f);

    TimeNoteSlider knob (*processor, "lfo0SyncedPeriod", "rate");
    EXPECT_FALSE (knob.getSlider().isTextBoxEditable());

    // Item order fills the columns: dotted, straight, triplets, each from 16/1 to 1/64.
    const auto texts = itemTexts (knob.menu);
    ASSERT_EQ (texts.size(), 33);
    for (int row = 0; row < 11; ++row)
    {
        EXPECT_EQ (texts[row], names[3 * row]);
        EXPECT_EQ (texts[11 + row], names[3 * row + 1]);
        EXPECT_EQ (texts[22 + row], names[3 * row + 2]);
    }
    EXPECT_EQ (itemTexts (knob.menu, true), juce::StringArray ("1/4")) << "the default, row 7 of the middle column";
    EXPECT_EQ (texts.indexOf ("1/4"), 11 + 6);

    // A host moves the period on another thread: nothing of the menu is touched there.
    const auto withKnob = hostChange (23.0f);
    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (withKnob, withoutKnob);
    }
    EXPECT_EQ (itemTexts (knob.menu, true), juce::StringArray ("1/4"));

    // Opening it reads the parameter, whether or not the change has been delivered.
    EXPECT_EQ (itemTexts (knob.getNoteValueMenu(), true), juce::StringArray ("1/8t"));
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (itemTexts (knob.menu, true), juce::StringArray ("1/8t"));
    EXPECT_EQ (knob.getSlider().getValue(), 23.0);

    // An item sets the knob, which tells the parameter asynchronously.
    for (juce::PopupMenu::MenuItemIterator it (knob.menu); it.next();)
        if (it.getItem().text == "16/1t")
            it.getItem().action();
    EXPECT_EQ (knob.getSlider().getValue(), 2.0);
    EXPECT_EQ (juce::roundToInt (getPlain (*processor, "lfo0SyncedPeriod")), 23);
    ASSERT_TRUE (pollUntil ([&] { return juce::roundToInt (getPlain (*processor, "lfo0SyncedPeriod")) == 2; },
                            messageLoopDeadline, serveMessageLoop));
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (itemTexts (knob.menu, true), juce::StringArray ("16/1t"));

    // Ticked and highlighted items take the knob's colour.
    knob.setColour (juce::Slider::thumbColourId, lfoColour);
    EXPECT_EQ (knob.findColour (juce::PopupMenu::highlightedTextColourId), lfoColour);
}

} // namespace
