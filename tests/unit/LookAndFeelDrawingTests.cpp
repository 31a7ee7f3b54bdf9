// The product look-and-feel's drawing, rendered into images: knobs with their modulation range
// and LFO dots, sliders, toggles, buttons, menu items, combo boxes, value labels, bubbles, the
// caret and icon buttons.

#include "editor/ModulatedKnobDisplayState.h"
#include "editor/Zorch2LookAndFeel.h"
#include "editor_framework/PluginHeaderComponent.h"
#include "engine/PluginAudioProcessor.h"

#include "ProcessorTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using vn::Zorch2::Zorch2LookAndFeel;

namespace
{
// These colours repeat what the look-and-feel is expected to draw with. The fixture sets only
// fillColour itself; the main and track colours must come from the look-and-feel, so a change of
// its theme has to be repeated here.
const juce::Colour background (0xff171616);
const juce::Colour mainColour (0xffb91b18);
const juce::Colour trackColour (0xff444444);
const juce::Colour fillColour (0xff4c84d6);

/** An opaque image to draw into, filled with a known colour. */
struct Canvas
{
    // The members are initialised in the order they are declared: the context draws into the image
    // and g refers to the context, so image, context and g must stay in that order.
    Canvas (int w, int h, juce::Colour fill = background)
        : image (juce::Image::ARGB, w, h, true),
          context (std::make_unique<juce::Graphics> (image)),
          g (*context)
    {
        g.fillAll (fill);
    }

    // Lets helpers return a canvas by value. Copying a juce::Image shares its pixels, and moving
    // the pointer leaves the Graphics object where it is, so g binds to the same object, still
    // drawing into the same pixels.
    Canvas (Canvas&& other) noexcept
        : image (other.image),
          context (std::move (other.context)),
          g (*context)
    {}

    juce::Colour at (float x, float y) const { return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)); }

    juce::Image image;
    std::unique_ptr<juce::Graphics> context;
    juce::Graphics& g;
};

// Compares channel by channel and ignores alpha. The small default tolerance absorbs rounding when
// colours are blended; checks on soft edges or faint colours pass their own.
bool nearColour (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// An exact comparison, without tolerance. It walks the size of the first image only, so both are
// expected to be equally large.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Pixels of an area whose colour passes a test. */
template <typename Predicate>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
{
    // The right and bottom edges are exclusive, so { 40, 0, 8, 40 } covers the columns 40 to 47.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// True for the main colour, whose red is 185 and green 27, and false for greys, whose channels are
// equal. That tells text in the hot colour from ordinary text.
bool isReddish (juce::Colour c) { return c.getRed() > c.getGreen() + 60; }

/** Sets the look-and-feel on a component for the test's lifetime. */
struct ScopedLookAndFeel
{
    // Declare it after both the component and the look-and-feel: locals are destroyed in reverse
    // order, so the component lets go while both still exist.
    ScopedLookAndFeel (juce::Component& c, juce::LookAndFeel& lf)
        : component (c)
    {
        component.setLookAndFeel (&lf);
    }
    ~ScopedLookAndFeel() { component.setLookAndFeel (nullptr); }
    juce::Component& component;
};

/** Stands in for the modulated knob control: the slider's parent holding the LFO state. */
struct KnobHolder : juce::Component,
                    vn::Zorch2::ModulatedKnobDisplayState
{};

// Gives a child component an editor of a chosen width above it, which is what drawing that scales
// with the editor looks for.
struct BareEditor : juce::AudioProcessorEditor
{
    BareEditor (juce::AudioProcessor& p, int w, int h)
        : juce::AudioProcessorEditor (p)
    {
        setSize (w, h);
    }
    void paint (juce::Graphics&) override {}
};

/** The smallest processor an editor needs. */
struct NullProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "null"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // No editor is made this way; tests that need one construct a BareEditor on the processor
    // directly.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

//==============================================================================
/** A 201 px knob on the panels' 226..494 degree arc, drawn at one value. */
struct KnobFixture : ::testing::Test
{
    // Radians, clockwise from twelve o'clock. The middle of the two is 6.283, a full turn, so a
    // position of 0.5 points straight up.
    static constexpr float start = 3.9444442f, end = 8.6219263f;
    static constexpr float cx = 100.5f, cy = 100.5f;
    // One pixel less than the 201 px bounds; the radii below are shares of it.
    static constexpr float diameter = 200.0f;
    // Gives r = 90 for the ring's outer edge, t = 7.6 for its thickness and R = 86.2 for its
    // middle line. The ring thus covers radii 82.4 to 90, and checks sample at R to stay clear of
    // the soft edges.
    static constexpr float r = 0.45f * diameter, t = 0.038f * diameter, R = r - t / 2.0f;

    KnobFixture()
    {
        holder.addAndMakeVisible (slider);
        holder.setBounds (0, 0, 201, 201);
        slider.setBounds (0, 0, 201, 201);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        holder.setLookAndFeel (&lf); // the slider inherits it, and the parent's colours, as in the editor
        holder.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    }
    // Detaches the look-and-feel while the members still exist; they are destroyed only after this
    // body.
    ~KnobFixture() override { holder.setLookAndFeel (nullptr); }

    // The modulation amount travels as the slider's "mod" property, while the position is passed
    // directly, so the slider's own value does not matter here. Calling it again on the same
    // fixture is how tests see what a knob keeps between frames.
    Canvas draw (float pos, float mod = 0.0f)
    {
        slider.getProperties().set ("mod", (double) mod);
        Canvas c (201, 201);
        lf.drawRotarySlider (c.g, 0, 0, 201, 201, pos, start, end, slider);
        return c;
    }

    // Angles run clockwise from twelve o'clock and y grows downwards, hence sine for x and minus
    // cosine for y. An angle of 0 gives the point straight above the centre, pi / 2 the one to its
    // right.
    static juce::Point<float> pointAt (float angle, float radius)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    static juce::Colour ringAt (const Canvas& c, float angle) { return colourAt (c, angle, R); }

    static juce::Colour colourAt (const Canvas& c, float angle, float radius)
    {
        const auto p = pointAt (angle, radius);
        return c.at (p.x, p.y);
    }

    // Declared first so that it is destroyed last, after the components that refer to it.
    Zorch2LookAndFeel lf;
    KnobHolder holder;
    juce::Slider slider;
};
} // namespace

//==============================================================================
TEST_F (KnobFixture, ValueArcReachesTheValueAngleAndTheTrackShowsBeyond)
{
    for (const auto pos : { 0.25f, 0.5f, 0.9f })
    {
        const auto c = draw (pos);
        // The same linear mapping the drawing is expected to use: for 0.25 it is 3.944 + 0.25 *
        // 4.677 = 5.114.
        const auto valueAngle = start + pos * (end - start);

        // 0.15 radians is about 13 px along the ring, well past a round cap of half the thickness
        // (3.8 px), so the samples on either side of the value see one colour each.
        EXPECT_TRUE (nearColour (ringAt (c, valueAngle - 0.15f), mainColour))
            << pos << " " << hex (ringAt (c, valueAngle - 0.15f));
        EXPECT_TRUE (nearColour (ringAt (c, start + 0.1f), mainColour)) << pos;
        EXPECT_TRUE (nearColour (ringAt (c, valueAngle + 0.15f), trackColour))
            << pos << " " << hex (ringAt (c, valueAngle + 0.15f));
        EXPECT_TRUE (nearColour (ringAt (c, end - 0.05f), trackColour)) << pos;
        // Nothing inside or outside the ring.
        EXPECT_TRUE (nearColour (colourAt (c, valueAngle - 0.15f, r - 2.0f * t), background)) << pos;
        EXPECT_TRUE (nearColour (colourAt (c, valueAngle - 0.15f, r + t), background))
            << pos << " " << hex (colourAt (c, valueAngle - 0.15f, r + t));
    }
}

TEST_F (KnobFixture, ModulationRangeReachesDownFromTheValueInTheFillColour)
{
    const auto pos = 0.8f;
    const auto valueAngle = start + pos * (end - start);

    for (const auto mod : { 0.25f, 0.5f, 1.0f })
    {
        const auto c = draw (pos, mod);
        // The range hangs down from the value and is a share of the value's own arc, not of the
        // whole knob. With the value at 7.686 and mod 0.25 it begins at 3.944 + 3.742 * 0.75 =
        // 6.751; with mod 1 it begins at the knob's start.
        const auto modAngle = start + (valueAngle - start) * (1.0f - mod);

        EXPECT_TRUE (nearColour (ringAt (c, (modAngle + valueAngle) / 2.0f), fillColour)) << mod;
        EXPECT_TRUE (nearColour (ringAt (c, valueAngle + 0.15f), trackColour)) << mod;

        // At full modulation no main-coloured arc is left to sample. The point 0.03 radians before
        // the start is 2.6 px away, inside the 3.8 px cap, so it shows which colour the cap has.
        if (mod < 1.0f)
            EXPECT_TRUE (nearColour (ringAt (c, (start + modAngle) / 2.0f), mainColour)) << mod;
        else // The start cap joins the range: the whole arc in the fill colour.
            EXPECT_TRUE (nearColour (ringAt (c, start - 0.03f), fillColour)) << hex (ringAt (c, start - 0.03f));
    }
}

TEST_F (KnobFixture, AtItsStartTheKnobShowsOneDotOverTheTrack)
{
    const auto c = draw (0.0f);
    // An arc of no length still leaves a round dot at the start. The next two samples are 8.6 px
    // away on either side, beyond the dot, where the track begins on one side and the gap lies on
    // the other.
    EXPECT_TRUE (nearColour (ringAt (c, start), mainColour)) << hex (ringAt (c, start));
    EXPECT_TRUE (nearColour (ringAt (c, start + 0.1f), trackColour));
    EXPECT_TRUE (nearColour (ringAt (c, start - 0.1f), background));
}

TEST_F (KnobFixture, DisabledKnobIsDrawnAtHalfAlpha)
{
    // Disabling the slider alone is enough; the holder stays enabled.
    slider.setEnabled (false);
    const auto c = draw (0.5f);
    // Value over track over the track's shadow, each at half its alpha, the value darkened.
    const auto expected = background.overlaidWith (juce::Colours::black.withAlpha (0.2f))
                              .overlaidWith (trackColour.withMultipliedAlpha (0.5f))
                              .overlaidWith (mainColour.darker (0.4f).withMultipliedAlpha (0.5f));
    // At position 0.5 the value arc is 2.34 radians long, so this point lies well inside it and
    // shows the three layers on top of each other.
    EXPECT_TRUE (nearColour (ringAt (c, start + 0.3f), expected)) << hex (ringAt (c, start + 0.3f));
}

TEST_F (KnobFixture, FilledStylePointsAtTheValue)
{
    slider.getProperties().set ("filled", true);
    const auto c = draw (0.5f); // value at 12 o'clock
    // The pointer's end is sampled 90 px above the centre. The point straight below lies in the
    // gap of the 226 to 494 degree arc, and track colour there shows that this style goes all the
    // way round.
    EXPECT_TRUE (nearColour (c.at (cx, cy - 0.45f * diameter), mainColour));
    EXPECT_TRUE (nearColour (c.at (cx, cy + 0.45f * diameter), trackColour));
    EXPECT_TRUE (nearColour (c.at (cx + 0.45f * diameter, cy), trackColour));
}

TEST_F (KnobFixture, LfoDotsSitOnTheirOrbitsAtTheirValues)
{
    const auto pos = 0.8f, mod = 0.5f;
    const auto valueAngle = start + pos * (end - start);
    const auto modAngle = start + (valueAngle - start) * (1.0f - mod);
    // The dot's size follows the ring: half its thickness, at least 1.5 px, so 3.8 here. The
    // orbits then run at 90 + 5.7 = 95.7 and 82.4 - 5.7 = 76.7, clear of the ring on either side.
    const auto d = juce::jmax (t / 2.0f, 1.5f);
    const auto outer = r + 1.5f * d, inner = r - t - 1.5f * d;

    // An output of 0 puts the dot at the value and 1 at the far end of the range. Opposite values
    // let one picture show both ends and both orbits.
    holder.lfoValues = { 0.0f, 1.0f };
    const auto c = draw (pos, mod);

    // Left at the value outside the ring, right at the bottom of the range inside it.
    EXPECT_TRUE (nearColour (colourAt (c, valueAngle, outer), fillColour)) << hex (colourAt (c, valueAngle, outer));
    EXPECT_TRUE (nearColour (colourAt (c, modAngle, inner), fillColour)) << hex (colourAt (c, modAngle, inner));
    // The crossed positions must stay empty, otherwise dots drawn on both orbits for each channel
    // would pass as well.
    EXPECT_TRUE (nearColour (colourAt (c, valueAngle, inner), background));
    EXPECT_TRUE (nearColour (colourAt (c, modAngle, outer), background));

    // A knob that is no modulated knob shows no dots.
    juce::Component plainParent;
    ScopedLookAndFeel scoped (plainParent, lf);
    // A component has one parent at a time, so this takes the slider away from the holder and its
    // LFO values. The slider keeps its "mod" property and now inherits its look from plainParent.
    plainParent.addAndMakeVisible (slider);
    const auto plain = draw (pos, mod);
    EXPECT_TRUE (nearColour (colourAt (plain, valueAngle, outer), background));
}

TEST_F (KnobFixture, TrailFollowsTheShapeAndTheResetState)
{
    const auto pos = 0.5f;
    const auto valueAngle = start + pos * (end - start);
    // With the value at 6.283 the span is 2.339 radians, and an output of x puts the dot x * span
    // before the value.
    const auto span = valueAngle - start; // mod 1: the range reaches the start
    const auto d = juce::jmax (t / 2.0f, 1.5f);
    const auto outer = r + 1.5f * d;

    struct Case
    {
        const char* name;
        // The number the holder is given as its shape. The rows treat 3 and 4 as ramps, for which
        // a large step counts as a wrap and not as movement.
        int shape;
        float previous;
        bool trailAllowed;
        // Any pending reset is expected to suppress the trail, since the step across it is no real
        // movement.
        int resetPending;
        bool expectTrail;
    };

    const Case cases[] = {
        { "sine, large step", 0, 0.5f, true, 0, true },
        { "ramp down, large step (a wrap)", 3, 0.5f, true, 0, false },
        { "ramp up, large step (a wrap)", 4, 0.5f, true, 0, false },
        { "ramp, small step", 3, 0.15f, true, 0, true },
        { "trail not allowed (square, random, stopped)", 0, 0.5f, false, 0, false },
        { "after a reset", 0, 0.5f, true, 1, false },
    };

    for (const auto& k : cases)
    {
        // The current output is 0, so the dot sits at the value, and a trail would stretch from
        // there back to the previous output.
        holder.lfoValues = { 0.0f, 0.0f };
        holder.previousLfoValues = { k.previous, k.previous };
        holder.hasPreviousLfoValues = true;
        holder.lfoShape = k.shape;
        holder.lfoTrailAllowed = k.trailAllowed;
        holder.lfoResetPending = k.resetPending;

        const auto c = draw (pos, 1.0f);
        // Halfway between the previous and the current dot. For the small step of 0.15 that is
        // 0.175 radians or about 17 px on the outer orbit, so the dot itself cannot be mistaken
        // for a trail.
        const auto middle = valueAngle - 0.5f * k.previous * span;
        const auto seen = colourAt (c, middle, outer);

        // A trail can be fainter than a dot, so it only has to differ from the background, by more
        // than a tolerance of 12.
        EXPECT_EQ (! nearColour (seen, background, 12), k.expectTrail) << k.name << " " << hex (seen);
        // The dot must show in each row, so losing the trail never costs the dot.
        EXPECT_TRUE (nearColour (colourAt (c, valueAngle, outer), fillColour)) << k.name;
    }

    // The other conditions are put back to what allows a trail, with the previous output still at
    // 0.5, so the missing earlier reading is the one thing that can prevent it.
    holder.hasPreviousLfoValues = false;
    holder.lfoResetPending = 0;
    holder.lfoShape = 0;
    const auto c = draw (pos, 1.0f);
    EXPECT_TRUE (nearColour (colourAt (c, valueAngle - 0.25f * span, outer), background)) << "no earlier reading";
}

TEST_F (KnobFixture, OutputsThatAreNoNumbersDrawNoDotAndNoTrail)
{
    const auto pos = 0.5f;
    const auto valueAngle = start + pos * (end - start);
    const auto d = juce::jmax (t / 2.0f, 1.5f);
    const auto outer = r + 1.5f * d, inner = r - t - 1.5f * d;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const auto span = valueAngle - start; // mod 1
    // Halfway between the right channel's previous output of 0.1 and its current 0. That is about
    // 9 px from the dot's centre, outside its radius of 3.8 px.
    const auto trailPoint = valueAngle - 0.05f * span;

    holder.lfoValues = { nan, 0.0f };
    holder.hasPreviousLfoValues = true;

    // Proves first that a trail does show at this point; without that, the background found there
    // further down would mean little.
    holder.previousLfoValues = { 0.5f, 0.1f };
    const auto withTrail = draw (pos, 1.0f);
    EXPECT_TRUE (nearColour (colourAt (withTrail, trailPoint, inner), fillColour, 40))
        << "a finite step leaves a trail";

    // Now just the right channel's previous value is no number. Its dot depends on the current
    // value and must stay, while its trail has no place to start from.
    holder.previousLfoValues = { 0.5f, nan };
    const auto c = draw (pos, 1.0f);
    EXPECT_TRUE (nearColour (colourAt (c, valueAngle, outer), background));
    EXPECT_TRUE (nearColour (colourAt (c, valueAngle, inner), fillColour)) << "the right channel still shows";
    EXPECT_TRUE (nearColour (colourAt (c, trailPoint, inner), background)) << "no trail from a value that is no number";

    // A modulation amount that is no number shows the plain arc.
    const auto plain = draw (pos, nan);
    EXPECT_TRUE (nearColour (ringAt (plain, valueAngle - 0.3f), mainColour));
}

//==============================================================================
TEST (SliderDrawing, LinearBarsFillFromTheirStartToTheValue)
{
    Zorch2LookAndFeel lf;
    juce::Slider slider;
    ScopedLookAndFeel scoped (slider, lf);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setBounds (0, 0, 40, 200);
        Canvas c (40, 200);
        // Positions are pixels, and y grows downwards: 150 in a height of 200 fills the lowest
        // quarter, so 180 is filled and 100 is track. The sample at x = 5 shows that the track is
        // narrower than the component.
        lf.drawLinearSlider (c.g, 0, 0, 40, 200, 150.0f, 200.0f, 0.0f, juce::Slider::LinearVertical, slider);
        EXPECT_TRUE (nearColour (c.at (19, 180), mainColour)) << hex (c.at (19, 180));
        EXPECT_TRUE (nearColour (c.at (19, 100), trackColour)) << hex (c.at (19, 100));
        EXPECT_TRUE (nearColour (c.at (5, 180), background));
    }
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setBounds (0, 0, 200, 20);
        Canvas c (200, 20);
        // Fills from the left edge to 100, so 50 is filled and 150 is not; the sample at y = 1
        // lies above the track.
        lf.drawLinearSlider (c.g, 0, 0, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        EXPECT_TRUE (nearColour (c.at (50, 9), mainColour)) << hex (c.at (50, 9));
        EXPECT_TRUE (nearColour (c.at (150, 9), trackColour)) << hex (c.at (150, 9));
        EXPECT_TRUE (nearColour (c.at (50, 1), background));
    }
    {
        // A range too narrow to see is widened to half the track height about its centre.
        slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
        Canvas c (200, 20);
        // Both ends of the range are at 100, so without the widening there would be nothing to see
        // at 99. The sample at 110 makes sure it stays narrow.
        lf.drawLinearSlider (c.g, 0, 0, 200, 20, 100.0f, 100.0f, 100.0f, juce::Slider::TwoValueHorizontal, slider);
        EXPECT_TRUE (nearColour (c.at (99, 9), mainColour)) << hex (c.at (99, 9));
        EXPECT_TRUE (nearColour (c.at (110, 9), trackColour));
    }
}

TEST (SliderDrawing, LayoutPutsTheValueTextOverTheKnobAndBesideVerticalFaders)
{
    Zorch2LookAndFeel lf;
    juce::Slider slider;

    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition box;
        int w, h;
        juce::Rectangle<int> sliderBounds, textBounds;
    };

    // Rotary and horizontal sliders keep their full bounds and lay the text over the middle, at 80
    // % of the width and a quarter of the height: 80 by 20 in 100 by 80. Vertical faders give 12
    // px to the text above or below and inset the rest by 1 px. In the last row the component is
    // too small for both, and sizes must stop at 0 rather than go negative.
    const Case cases[] = {
        { juce::Slider::RotaryVerticalDrag,
          juce::Slider::TextBoxBelow,
          100,
          80,
          { 0, 0, 100, 80 },
          { 10, 30, 80, 20 } },
        { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 200, 20, { 0, 0, 200, 20 }, { 20, 7, 160, 5 } },
        { juce::Slider::LinearVertical, juce::Slider::TextBoxBelow, 50, 100, { 1, 1, 48, 86 }, { 0, 88, 50, 12 } },
        { juce::Slider::LinearVertical, juce::Slider::TextBoxAbove, 50, 100, { 1, 13, 48, 86 }, { 0, 0, 50, 12 } },
        { juce::Slider::LinearVertical, juce::Slider::NoTextBox, 50, 100, { 1, 1, 48, 98 }, {} },
        { juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow, 50, 100, { 1, 1, 48, 98 }, { 0, 0, 50, 100 } },
        { juce::Slider::LinearBarVertical, juce::Slider::NoTextBox, 50, 100, { 1, 1, 48, 98 }, {} },
        { juce::Slider::LinearVertical, juce::Slider::TextBoxBelow, 1, 1, { 1, 1, 0, 0 }, { 0, 1, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        slider.setSliderStyle (c.style);
        // The 40 by 20 asked for here appears in no expected rectangle: the layout uses the
        // position of the text box and works out its size itself.
        slider.setTextBoxStyle (c.box, false, 40, 20);
        slider.setSize (c.w, c.h);
        const auto layout = lf.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.sliderBounds) << c.style << " " << c.box << " " << c.w;
        EXPECT_EQ (layout.textBoxBounds, c.textBounds) << c.style << " " << c.box << " " << c.w;
    }
}

TEST (SliderDrawing, TextBoxTakesTheSliderColoursAndSizeClass)
{
    Zorch2LookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::green);
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::white);
    slider.setTooltip ("Drive");
    slider.getProperties().set ("cat", 5);

    // The look-and-feel hands over a new label that the caller owns, as JUCE does for a slider's
    // text box.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
    EXPECT_NE (dynamic_cast<Zorch2LookAndFeel::SliderLabelComp*> (box.get()), nullptr);
    EXPECT_EQ (box->getTooltip(), "Drive");
    // The size class is copied to the label as a property, where the label's own font look-up can
    // read it.
    EXPECT_EQ ((int) box->getProperties()["cat"], 5);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::green);
    EXPECT_EQ (box->findColour (juce::Label::textWhenEditingColourId), juce::Colours::green);
    // The highlighted text is derived to contrast with the slider's highlight colour and is not
    // taken from its text colour.
    EXPECT_EQ (box->findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::white.contrasting (0.8f));
    EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));

    slider.getProperties().set ("cat", 2);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A text box takes its settings when it is made, so a new one is needed to see the changed
    // style and class.
    box.reset (lf.createSliderTextBox (slider));
    EXPECT_FALSE (box->getProperties().contains ("cat"));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centredRight);

    EXPECT_EQ (lf.getSliderPopupPlacement (slider), juce::BubbleComponent::above);
    EXPECT_EQ (lf.getSliderThumbRadius (slider), 1);
}

//==============================================================================
TEST (ButtonDrawing, ToggleDotShowsItsStateInTheThemeColours)
{
    Zorch2LookAndFeel lf;

    struct Case
    {
        const char* name;
        // The highlight is passed to the drawing call, not set on the button, so no real mouse is
        // needed.
        bool on, enabled, highlighted;
        juce::Colour expected;
    };

    // An alpha of 102 is 40 % of 255. The last row is drawn as highlighted yet expects the plain
    // main colour: a disabled toggle must not react to the mouse.
    const Case cases[] = {
        { "on", true, true, false, mainColour },
        { "on, under the mouse", true, true, true, mainColour.brighter (0.4f) },
        { "off", false, true, false, trackColour },
        { "off, under the mouse", false, true, true, juce::Colour (0xff5b5b5b) },
        { "off, disabled", false, false, false, background.overlaidWith (trackColour.withAlpha ((juce::uint8) 102)) },
        { "on, disabled", true, false, true, background.overlaidWith (mainColour.withAlpha ((juce::uint8) 102)) },
    };

    for (const auto& k : cases)
    {
        juce::ToggleButton toggle ("Filter");
        ScopedLookAndFeel scoped (toggle, lf);
        toggle.setBounds (0, 0, 200, 40);
        toggle.setToggleState (k.on, juce::dontSendNotification);
        toggle.setEnabled (k.enabled);

        Canvas c (200, 40);
        lf.drawToggleButton (c.g, toggle, k.highlighted, false);
        // Half the height in from both edges of the 40 px high toggle, which is inside the dot.
        EXPECT_TRUE (nearColour (c.at (20, 20), k.expected)) << k.name << " " << hex (c.at (20, 20));

        // The text starts at 1.2 times the height: nothing between the dot's shadow and there.
        EXPECT_EQ (countPixels (c.image, { 40, 0, 8, 40 }, [] (auto p) { return ! nearColour (p, background, 3); }), 0)
            << k.name;
        EXPECT_GT (countPixels (c.image, { 48, 0, 152, 40 }, [] (auto p) { return ! nearColour (p, background, 20); }),
                   20)
            << k.name;
    }
}

TEST (ButtonDrawing, TextButtonShowsItsTextCapitalisedAndItsFaceRoundedToTheEditorSize)
{
    Zorch2LookAndFeel lf;
    NullProcessor processor;

    // Calls the two drawing methods in the order a button paints them, face first and text on top,
    // with the mouse states fixed to false so that the pointer cannot change the picture.
    const auto render = [&lf] (juce::TextButton& b) {
        Canvas c (b.getWidth(), b.getHeight());
        lf.drawButtonBackground (c.g, b, b.findColour (juce::TextButton::buttonColourId), false, false);
        lf.drawButtonText (c.g, b, false, false);
        return c.image.createCopy();
    };

    juce::TextButton lower ("preset"), upper ("Preset");
    ScopedLookAndFeel s1 (lower, lf), s2 (upper, lf);
    lower.setBounds (0, 0, 200, 40);
    upper.setBounds (0, 0, 200, 40);
    // Identical pixels show that the first letter is capitalised when drawn; the button's own text
    // is not changed for it.
    EXPECT_TRUE (sameImage (render (lower), render (upper)));

    // Corner of 10 design pixels: round at the design width, almost square at a tenth of it.
    const auto face = lf.findColour (juce::TextButton::buttonColourId).withMultipliedSaturation (0.9f);
    // At 3114 px the corner radius is 10, which leaves pixel (2, 2) outside the face; at 311 px it
    // is about 1, so the same pixel is filled.
    for (const auto& [editorWidth, cornerFilled] : { std::pair { 3114, false }, std::pair { 311, true } })
    {
        BareEditor editor (processor, editorWidth, 100);
        juce::TextButton b ("x");
        ScopedLookAndFeel s (b, lf);
        // The button must sit inside the editor before it is drawn, since the corner follows the
        // editor's width and not the button's.
        editor.addAndMakeVisible (b);
        b.setBounds (0, 0, 100, 30);
        const auto image = render (b);
        EXPECT_EQ (nearColour (image.getPixelAt (2, 2), face, 2), cornerFilled) << editorWidth;
        // The top middle is face at both sizes, so an empty corner above cannot come from a face
        // that was not drawn.
        EXPECT_TRUE (nearColour (image.getPixelAt (50, 4), face, 2)) << editorWidth;
    }

    // Toggled on, the text takes the on colour (the theme's main colour).
    juce::TextButton on ("Phat");
    ScopedLookAndFeel s3 (on, lf);
    on.setBounds (0, 0, 200, 40);
    on.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (countPixels (render (on), { 0, 0, 200, 40 }, isReddish), 10);
    // The same count on a button that is off shows that the red comes from the toggled state
    // alone.
    EXPECT_EQ (countPixels (render (upper), { 0, 0, 200, 40 }, isReddish), 0);
}

TEST (ButtonDrawing, IconButtonsGetNoBackgroundAndTurnTheirIcon)
{
    Zorch2LookAndFeel lf;

    juce::Path bar; // a tall bar: upright until turned
    bar.addRectangle (0.0f, 0.0f, 1.0f, 4.0f);
    vn::pluginCore::FilledPathButton button ("icon", bar);
    ScopedLookAndFeel scoped (button, lf);
    button.setBounds (0, 0, 30, 30);

    {
        Canvas c (30, 30);
        // Highlighted and pressed are both true, the states most likely to bring out a background,
        // and still no pixel may change.
        lf.drawButtonBackground (c.g, button, juce::Colours::white, true, true);
        EXPECT_EQ (countPixels (c.image, { 0, 0, 30, 30 }, [] (auto p) { return p != background; }), 0);
    }

    const auto path = lf.findColour (vn::pluginCore::FilledPathButton::pathColourId);
    {
        Canvas c (30, 30);
        lf.drawFilledPathButton (c.g, button, false, false, {});
        // The bar is four times as tall as wide, so upright it covers a point near the top and
        // leaves the left side free. The turned case below swaps the two expectations.
        EXPECT_TRUE (nearColour (c.at (15, 6), path)) << hex (c.at (15, 6));
        EXPECT_TRUE (nearColour (c.at (6, 15), background)) << hex (c.at (6, 15));
    }
    // The turn is given in whole turns, so 0.25 lays the bar flat. It must not depend on whether
    // the animation would start on the press or on hovering.
    for (const auto onPress : { false, true })
    {
        // Without an animator the turn is complete at rest.
        button.getProperties().set ("rotate", 0.25);
        button.getProperties().set ("animateOnMouseDown", onPress);
        Canvas c (30, 30);
        lf.drawFilledPathButton (c.g, button, false, false, {});
        EXPECT_TRUE (nearColour (c.at (6, 15), path)) << onPress << " " << hex (c.at (6, 15));
        EXPECT_TRUE (nearColour (c.at (15, 6), background)) << onPress;
    }

    // Turned back first, so that only the disabled state differs from the plain icon. It is drawn
    // as highlighted, and half alpha of the normal path colour is still expected.
    button.getProperties().set ("rotate", 0.0);
    button.setEnabled (false);
    Canvas c (30, 30);
    lf.drawFilledPathButton (c.g, button, true, false, {});
    EXPECT_TRUE (nearColour (c.at (15, 15), background.overlaidWith (path.withMultipliedAlpha (0.5f))))
        << hex (c.at (15, 15));

    // Fired on the press, it shows its on colour only while toggled on.
    button.setEnabled (true);
    button.setTriggeredOnMouseDown (true);
    const auto onColour = lf.findColour (vn::pluginCore::FilledPathButton::pathOnColourId);
    // Both pictures are drawn as hovered and pressed; only the toggle state differs, so it alone
    // may decide whether the on colour shows.
    for (const auto toggled : { false, true })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        Canvas pressed (30, 30);
        lf.drawFilledPathButton (pressed.g, button, true, true, {});
        EXPECT_EQ (nearColour (pressed.at (15, 15), onColour), toggled) << hex (pressed.at (15, 15));
    }
}

//==============================================================================
namespace
{
struct MenuItemFixture : ::testing::Test
{
    // Menu fonts follow this width, so it is fixed before anything is drawn.
    MenuItemFixture() { lf.editorWidth = 1050; }

    // Draws on black, so whatever the item adds shows up as brightness. Without a target the
    // options carry none, which the look-and-feel has to cope with.
    Canvas drawItem (const juce::PopupMenu::Item& item, bool highlighted, juce::Component* target = nullptr)
    {
        Canvas c (300, 30, juce::Colours::black);
        auto options = juce::PopupMenu::Options();
        if (target != nullptr)
            options = options.withTargetComponent (target);
        lf.drawPopupMenuItemWithOptions (c.g, { 0, 0, 300, 30 }, highlighted, item, options);
        return c;
    }

    static juce::PopupMenu::Item makeItem (const juce::String& text, bool ticked = false)
    {
        juce::PopupMenu::Item item (text);
        // JUCE keeps ID 0 for items that cannot be chosen, so an ordinary item needs another
        // number.
        item.itemID = 1;
        item.isTicked = ticked;
        return item;
    }

    Zorch2LookAndFeel lf;
};
} // namespace

TEST_F (MenuItemFixture, HoveredItemGetsAFaintBandTickedItemASolidOneAndTheMainColour)
{
    const auto band = lf.findColour (juce::PopupMenu::highlightedBackgroundColourId);

    struct Case
    {
        const char* name;
        bool ticked, highlighted;
        juce::Colour bandColour;
        bool hotText;
    };

    // 0x33 is 51 of 255, a fifth of the band's strength. Ticked wins over hovered: the band is
    // solid whether or not the mouse is on the item.
    const Case cases[] = {
        { "plain", false, false, juce::Colours::black, false },
        { "hovered", false, true, juce::Colours::black.overlaidWith (band.withAlpha ((juce::uint8) 0x33)), true },
        { "ticked, mouse elsewhere", true, false, band, true },
        { "ticked and hovered", true, true, band, true },
    };

    for (const auto& k : cases)
    {
        const auto c = drawItem (makeItem ("Factory", k.ticked), k.highlighted);
        // (3, 2) lies inside the band, while (0, 0) must stay black in each case because the band
        // does not reach the very corner.
        EXPECT_TRUE (nearColour (c.at (3, 2), k.bandColour, 1)) << k.name << " " << hex (c.at (3, 2));
        EXPECT_TRUE (nearColour (c.at (0, 0), juce::Colours::black, 1)) << k.name;
        EXPECT_EQ (countPixels (c.image, { 0, 0, 300, 30 }, isReddish) > 10, k.hotText) << k.name;
    }

    // The hot colour comes from the menu's target when it has one.
    juce::Component target;
    // The colour is set on the target alone. Lime text with no red left shows that the
    // look-and-feel's own hot colour was replaced and not mixed in.
    target.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::lime);
    const auto c = drawItem (makeItem ("Factory", true), false, &target);
    EXPECT_GT (countPixels (c.image, { 0, 0, 300, 30 }, [] (auto p) { return p.getGreen() > p.getRed() + 60; }), 10);
    EXPECT_EQ (countPixels (c.image, { 0, 0, 300, 30 }, isReddish), 0);
}

TEST_F (MenuItemFixture, HeaderMenusUseTheTextFaceOtherMenusOfAControlTheMonospacedOne)
{
    vn::test::ScopedCleanSettings settings;
    auto processor = vn::test::makeProcessor();
    vn::pluginCore::PluginHeaderComponent header (*processor, true);
    // Declared after the header, so the button inside it is destroyed before the header is.
    juce::Component headerButton, knob;
    header.addAndMakeVisible (headerButton);

    const auto render = [this] (juce::Component* target) {
        return drawItem (makeItem ("Save as..."), false, target).image.createCopy();
    };

    const auto withoutTarget = render (nullptr);
    // The three pictures hold the same text, so the typeface is what can differ: no target and a
    // target inside the header must look alike, a control elsewhere must not.
    EXPECT_TRUE (sameImage (withoutTarget, render (&headerButton)));
    EXPECT_FALSE (sameImage (withoutTarget, render (&knob)));
}

TEST_F (MenuItemFixture, SubMenuArrowOnlyForSubMenusWithItems)
{
    // Returns the strongest red in the last 30 columns. The item has no text, so whatever is
    // bright there belongs to the arrow, and 0 means that no arrow was drawn.
    const auto arrowPixels = [this] (int id, bool onlySeparators, bool enabled) {
        juce::PopupMenu sub;
        sub.addSeparator();
        if (! onlySeparators)
            sub.addItem (7, "x");
        auto item = makeItem ({});
        item.itemID = id;
        item.isEnabled = enabled;
        item.subMenu = std::make_unique<juce::PopupMenu> (sub);
        const auto c = drawItem (item, false);
        int brightest = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 270; x < 300; ++x)
                brightest = juce::jmax (brightest, (int) c.image.getPixelAt (x, y).getRed());
        return brightest;
    };

    const auto text = (int) lf.findColour (juce::PopupMenu::textColourId).getRed();
    EXPECT_NEAR (arrowPixels (5, false, true), text, 3);
    // With ID 0 the arrow is expected even though the sub-menu holds only a separator; with ID 5
    // in the next check the same sub-menu gets none.
    EXPECT_NEAR (arrowPixels (0, true, true), text, 3);
    EXPECT_EQ (arrowPixels (5, true, true), 0);
    // A disabled item keeps its arrow, dimmed to 40 % of the text colour.
    EXPECT_NEAR (arrowPixels (5, false, false), juce::roundToInt (0.4f * (float) text), 3);
}

TEST_F (MenuItemFixture, FontAndItemSizesFollowTheEditorWidth)
{
    // 17.5 is 1050 / 60. At a width of 500 the same ratio would give 8.3, yet 11 is expected, the
    // size below which menu text does not shrink.
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 17.5f);
    lf.editorWidth = 500;
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 11.0f);

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    // A separator takes a tenth of the standard item height, 3 of 30; with no standard height
    // given it is 10.
    EXPECT_EQ (h, 3);
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);
    lf.getIdealPopupMenuItemSize ("", false, 30, w, h);
    // An empty text still gets a width of twice the item height, room that a real text adds to.
    EXPECT_EQ (w, 60);
    EXPECT_EQ (h, 30);
    lf.getIdealPopupMenuItemSize ("A long preset name", false, 30, w, h);
    EXPECT_GT (w, 90);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 3);

    // A separator is a line at most one pixel high just above the middle.
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    const auto c = drawItem (separator, false);
    // In an item 30 px high only row 14 may be drawn; the rows on both sides must stay black.
    EXPECT_FALSE (nearColour (c.at (100, 14), juce::Colours::black, 1));
    EXPECT_TRUE (nearColour (c.at (100, 13), juce::Colours::black, 1));
    EXPECT_TRUE (nearColour (c.at (100, 15), juce::Colours::black, 1));
}

TEST (ComboBoxDrawing, PlainRoundedFaceWithoutArrowAndListInsideTheEditor)
{
    Zorch2LookAndFeel lf;
    NullProcessor processor;
    BareEditor editor (processor, 1050, 413);
    juce::ComboBox box;
    ScopedLookAndFeel scoped (box, lf);
    editor.addAndMakeVisible (box);
    box.setBounds (10, 10, 200, 40);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);

    Canvas c (200, 40, juce::Colours::black);
    // The arguments after the size describe the arrow button's area, x 160 to 199. The check below
    // covers most of it and finds plain white, so no arrow is drawn there.
    lf.drawComboBox (c.g, 200, 40, true, 160, 0, 40, 40, box);
    EXPECT_EQ (countPixels (c.image, { 150, 5, 40, 30 }, [] (auto p) { return p != juce::Colours::white; }), 0);
    EXPECT_TRUE (nearColour (c.at (1, 1), juce::Colours::black, 1));

    juce::Label label;
    lf.positionComboBoxText (box, label);
    // The text keeps 10 px free on the left and right and uses the full height.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 0, 180, 40));

    const auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    // With the editor as its parent the list opens inside the editor's window instead of in a
    // desktop window of its own.
    EXPECT_EQ (options.getParentComponent(), &editor);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
}

//==============================================================================
TEST (LabelDrawing, ValueTextShowsTheUnitDimmedAndInfinityAlone)
{
    Zorch2LookAndFeel lf;
    juce::Slider slider;
    juce::Label label;
    ScopedLookAndFeel scoped (label, lf);
    // Being a child of a slider is what makes this label a value text, with the unit treated apart
    // from the number.
    slider.addAndMakeVisible (label);
    label.setBounds (0, 0, 400, 60);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    const auto render = [&] (const juce::String& text) {
        label.setText (text, juce::dontSendNotification);
        Canvas c (400, 60, juce::Colours::black);
        lf.drawLabel (c.g, label);
        return c.image.createCopy();
    };

    // The unit after infinity is dropped, not just dimmed: the two pictures must match in each
    // pixel.
    EXPECT_TRUE (sameImage (render ("-inf dB"), render ("-inf")));

    // The number is as bright as the text colour, the unit at under half of it.
    const auto image = render ("12 dB");
    const auto numberOnly = render ("12");
    // Finds the last column the number touches when drawn alone. The text is left-justified, so
    // the number sits in the same place with and without its unit, and whatever lies further right
    // belongs to the unit.
    int numberRight = 0;
    for (int x = 0; x < 400; ++x)
        if (countPixels (numberOnly, { x, 0, 1, 60 }, [] (auto p) { return p.getRed() > 0; }) > 0)
            numberRight = x;

    int brightestNumber = 0, brightestUnit = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            (x <= numberRight ? brightestNumber : brightestUnit) =
                juce::jmax (x <= numberRight ? brightestNumber : brightestUnit, (int) image.getPixelAt (x, y).getRed());

    EXPECT_GT (brightestNumber, 240);
    EXPECT_GT (brightestUnit, 60);
    // 125 is just under half of 255, and the lower bound of 60 above makes sure the unit is
    // visible at all.
    EXPECT_LT (brightestUnit, 125);
}

TEST (LabelDrawing, FontsFaceAndHeightFollowWhereTheLabelIs)
{
    Zorch2LookAndFeel lf;
    juce::Slider slider;
    juce::ComboBox box;
    juce::Component panel;
    juce::Label inSlider, inBox, plain;
    slider.addAndMakeVisible (inSlider);
    box.addAndMakeVisible (inBox);
    panel.addAndMakeVisible (plain);
    plain.getProperties().set ("cat", 0);

    const auto mono = lf.monoFont.getTypefaceName();
    const auto text = lf.productRegularFont.getTypefaceName();
    // If both fonts came back with one name, for instance from a missing font, the comparisons
    // below could not tell them apart.
    ASSERT_NE (mono, text);

    EXPECT_EQ (lf.getLabelFont (inSlider).getTypefaceName(), mono);
    EXPECT_EQ (lf.getLabelFont (inBox).getTypefaceName(), mono);
    EXPECT_EQ (lf.getLabelFont (plain).getTypefaceName(), text);
    // The label in a slider and the plain one have no size or editor here, so the heights come
    // from the look-and-feel and where the label sits: 45 in the slider against 90 for the plain
    // label.
    EXPECT_FLOAT_EQ (lf.getLabelFont (inSlider).getHeight(), 45.0f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (plain).getHeight(), 90.0f);
    EXPECT_EQ (lf.getSliderPopupFont (slider).getTypefaceName(), mono);
    EXPECT_EQ (lf.getAlertWindowTitleFont().getTypefaceName(), text);
    EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), 14.0f);
}

//==============================================================================
namespace
{
struct TextBubble : juce::BubbleComponent
{
    // Needed only to make the class concrete; the test passes the body's rectangle to drawBubble
    // itself, so this size has no effect on the picture.
    void getContentSize (int& w, int& h) override { w = h = 10; }
    void paintContent (juce::Graphics&, int, int) override {}
};
} // namespace

TEST (BubbleAndFrameDrawing, BubbleIsAPlainBoxWhateverItsTip)
{
    Zorch2LookAndFeel lf;
    TextBubble bubble;
    ScopedLookAndFeel scoped (bubble, lf);
    const auto fill = lf.findColour (juce::BubbleComponent::backgroundColourId);

    // The body covers y 20 to 60. One tip lies below it and one above, so an arrow would have to
    // cross one of the two strips checked at the end of the loop.
    for (const auto tip : { juce::Point<float> (70.0f, 75.0f), juce::Point<float> (70.0f, 2.0f) })
    {
        Canvas c (140, 80, juce::Colours::white);
        lf.drawBubble (c.g, bubble, tip, { 20.0f, 20.0f, 100.0f, 40.0f });
        EXPECT_TRUE (nearColour (c.at (70, 40), fill, 1)) << tip.toString();
        // No arrow between the body and the tip.
        EXPECT_EQ (countPixels (c.image, { 50, 0, 40, 18 }, [] (auto p) { return p != juce::Colours::white; }), 0);
        EXPECT_EQ (countPixels (c.image, { 50, 62, 40, 18 }, [] (auto p) { return p != juce::Colours::white; }), 0);
    }
}

TEST (BubbleAndFrameDrawing, CaretResizerAndFrame)
{
    Zorch2LookAndFeel lf;
    juce::TextEditor owner;
    owner.setColour (juce::TextEditor::highlightColourId, juce::Colours::darkblue);
    owner.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::yellow);

    std::unique_ptr<juce::CaretComponent> caret (lf.createCaretComponent (&owner));
    caret->setCaretPosition ({ 10, 5, 1, 20 });
    // A caret asked to be 1 px wide is made 2 px wide; its position and height stay as given.
    EXPECT_EQ (caret->getBounds(), juce::Rectangle<int> (10, 5, 2, 20));
    EXPECT_EQ (caret->findColour (juce::CaretComponent::caretColourId),
               juce::Colour::contrasting (juce::Colours::darkblue, juce::Colours::yellow));

    std::unique_ptr<juce::CaretComponent> ownerless (lf.createCaretComponent (nullptr));
    // A caret may be asked for without an owner, so the colours must not be read through a null
    // pointer.
    EXPECT_NE (ownerless, nullptr);

    // Three dots pointing to the bottom-right corner.
    Canvas resizer (20, 20, juce::Colours::black);
    lf.drawCornerResizer (resizer.g, 20, 20, false, false);
    // One sample in each quarter of the square: three hold a dot and the top-left one stays empty,
    // which gives the triangle its direction.
    for (const auto& [x, y, dot] : { std::tuple { 12, 12, true }, std::tuple { 12, 2, true },
                                     std::tuple { 2, 12, true }, std::tuple { 2, 2, false } })
        EXPECT_EQ (resizer.at ((float) x, (float) y) != juce::Colours::black, dot) << x << "," << y;

    Canvas noBorder (50, 50, juce::Colours::black);
    lf.drawResizableFrame (noBorder.g, 50, 50, {});
    // A border of zero width must leave the picture untouched.
    EXPECT_EQ (countPixels (noBorder.image, { 0, 0, 50, 50 }, [] (auto p) { return p != juce::Colours::black; }), 0);

    Canvas framed (50, 50, juce::Colours::black);
    lf.drawResizableFrame (framed.g, 50, 50, juce::BorderSize<int> (4));
    EXPECT_NE (framed.at (25, 0), juce::Colours::black);
    // The frame may use only its 4 px border; the 42 by 42 px inside belongs to the content and
    // must stay clean.
    EXPECT_EQ (countPixels (framed.image, { 4, 4, 42, 42 }, [] (auto p) { return p != juce::Colours::black; }), 0);
}

//==============================================================================
// A live knob keeps its ring in an image between frames: whatever the ring shows must draw it
// again, so a knob drawn before and after a change looks like one drawn only after it.
TEST (KnobRingImage, FollowsValueModulationAndThemeColourChanges)
{
    struct Change
    {
        const char* what;
        // Position and modulation after the change. The picture before it is drawn at 0.5 and 0.3,
        // so each row differs from that in one respect only.
        float pos, mod;
        // Applied to the holder and not to the slider, because the knob takes its colours from its
        // parent.
        std::function<void (juce::Component&)> apply;
    };

    const std::vector<Change> changes {
        { "value", 0.8f, 0.3f, [] (juce::Component&) {} },
        { "modulation amount", 0.5f, 0.7f, [] (juce::Component&) {} },
        { "main colour", 0.5f, 0.3f,
          [] (juce::Component& c) { c.setColour (juce::Slider::thumbColourId, juce::Colour (0xff20c040)); } },
        { "LFO colour", 0.5f, 0.3f,
          [] (juce::Component& c) {
        c.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe0a010));
         } },
        { "track colour", 0.5f, 0.3f,
          [] (juce::Component& c) { c.setColour (juce::Slider::trackColourId, juce::Colour (0xff8080ff)); } },
        };

    struct Knob : KnobFixture
    {
        // GoogleTest leaves TestBody pure virtual, so defining it is what allows the fixture to be
        // created as a plain object, several at a time.
        void TestBody() override {}
    };

    for (const auto& change : changes)
    {
        Knob seen, fresh;
        // This first drawing is what leaves a ring image behind in seen; fresh has not drawn yet
        // when the change is applied.
        const auto before = seen.draw (0.5f, 0.3f);

        change.apply (seen.holder);
        change.apply (fresh.holder);
        const auto after = seen.draw (change.pos, change.mod);
        const auto expected = fresh.draw (change.pos, change.mod);

        EXPECT_TRUE (sameImage (after.image, expected.image)) << change.what;
        // Without this a change that has no effect at all would pass the comparison above.
        EXPECT_FALSE (sameImage (before.image, after.image)) << change.what << " shows";
    }
}

// Knobs that look alike show one ring image, made once per process; a knob that changes
// draws its own and leaves the others' as they were.
TEST (KnobRingImage, KnobsThatLookAlikeShareOneRingAndChangeAlone)
{
    struct Knob : KnobFixture
    {
        void TestBody() override {}
    };

    Knob a, b;
    const auto reference = a.draw (0.5f, 0.3f);
    EXPECT_TRUE (sameImage (b.draw (0.5f, 0.3f).image, reference.image));
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike, so this proves that one ring serves both knobs.
    EXPECT_TRUE (a.holder.ringImage == b.holder.ringImage);

    const auto changed = a.draw (0.8f, 0.3f);
    EXPECT_FALSE (sameImage (changed.image, reference.image));
    // Drawn again after the other knob changed: the shared ring must not have been painted over.
    EXPECT_TRUE (sameImage (b.draw (0.5f, 0.3f).image, reference.image));

    // A knob made later (an editor opened again) shows the same ring.
    Knob later;
    // Made after the others have drawn and one has changed, so whatever is shared must still hold
    // the earlier look unaltered.
    EXPECT_TRUE (sameImage (later.draw (0.5f, 0.3f).image, reference.image));
}

TEST (KnobRingImage, FollowsTheDrawingScale)
{
    struct Knob : KnobFixture
    {
        void TestBody() override {}

        juce::Image drawAt (float scale)
        {
            // The image grows with the scale, 402 px at 2 and 302 at 1.5, so the whole knob stays
            // in view.
            juce::Image image (juce::Image::ARGB, juce::roundToInt (201 * scale), juce::roundToInt (201 * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (background);
            slider.getProperties().set ("mod", 0.3);
            lf.drawRotarySlider (g, 0, 0, 201, 201, 0.5f, start, end, slider);
            return image;
        }
    };

    Knob seen, fresh;
    // Leaves a ring made for scale 1 behind. Stretching that one at scale 2 would look softer than
    // the ring fresh draws, and the exact comparison would fail.
    seen.drawAt (1.0f);
    EXPECT_TRUE (sameImage (seen.drawAt (2.0f), fresh.drawAt (2.0f)));
    // A fractional scale draws directly, at the screen's own pixels.
    EXPECT_TRUE (sameImage (seen.drawAt (1.5f), fresh.drawAt (1.5f)));
}
