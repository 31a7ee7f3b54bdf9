/*
 * Turns a parameter's modulation settings and an LFO's live output into what its knob shows.
 * Parameter attachments keep the chosen LFO, its depth and the target's depth current, and their
 * product goes to the slider as the property "mod". A visibility watcher attaches or drops a
 * display-frame callback, which reads the LFO's two outputs, shifts them into a previous and
 * current pair, and repaints the areas where the dots moved. The attachments call back while the
 * constructor runs, so whatever a callback reads has to be set up before them.
 */
#include "editor/panels/ModulatedKnobControl.h"

#include "engine/LfoDisplay.h"
#include "engine/Zorch2Ids.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

namespace
{
    constexpr auto panelBackground = 0xff171616;

    /** Equal within float rounding, relative to the larger magnitude; values that are not
        finite are equal only when identical. */
    bool nearlyEqual (float a, float b) noexcept
    {
        // Without this test an infinity would equal any finite number, because the relative bound
        // below would be infinite too. A NaN equals nothing, not even itself, so it counts as a
        // change.
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        // The absolute bound serves values near zero, where the relative one shrinks to nothing.
        // Near 1.0 the relative bound lets about 1.2e-7 pass as equal.
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }

    juce::AudioParameterFloat* findFloatParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        // Null both when the ID is unknown and when the parameter is not a float parameter.
        return dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (id));
    }
} // namespace

ModulatedKnobControl::ModulatedKnobControl (PluginAudioProcessor& p,
                                            const juce::String& parameterID,
                                            const juce::String& modDepthID,
                                            const juce::String& modSourceID,
                                            const juce::String& labelText,
                                            bool isMainKnob)
    : PluginSliderControl (p, parameterID, juce::Slider::RotaryVerticalDrag, labelText),
      modSourceId (modSourceID),
      productProcessor (p)
{
    // Being opaque, the knob must fill its whole area in paint, since nothing behind it is drawn
    // for it.
    setOpaque (true);

    if (isMainKnob)
    {
        getSlider().getProperties().set ("cat", 5);
        getLabel().getProperties().set ("cat", 6);
    }

    configurePanelSlider (getSlider());

    auto& tree = p.parameters;
    // Looked up before the attachments are made: each attachment calls back at once, and
    // updateModAmount gives up while either pointer is null.
    lfoADepthParameter = findFloatParameter (tree, Zorch2Params::lfoA.depth.getParamID());
    lfoBDepthParameter = findFloatParameter (tree, Zorch2Params::lfoB.depth.getParamID());

    // The value passed in is ignored, as updateModAmount reads the depth itself. A change of the
    // LFO not in use leaves the knob alone.
    lfoADepthAttachment = makeParameterAttachment (tree, Zorch2Params::lfoA.depth.getParamID(), [this] (float) {
        if (! useLfoB)
            updateModAmount();
    });
    lfoBDepthAttachment = makeParameterAttachment (tree, Zorch2Params::lfoB.depth.getParamID(), [this] (float) {
        if (useLfoB)
            updateModAmount();
    });
    modDepthAttachment = makeParameterAttachment (tree, modDepthID, [this] (float value) {
        modDepth = value * 0.01f;
        updateModAmount();
    });
    // Made last, so that its first call already finds modDepth set and works out the amount for
    // the LFO really chosen.
    modSourceAttachment = makeParameterAttachment (tree, modSourceId, [this] (float value) {
        useLfoB = value > 0.5f;
        const auto& colours = productProcessor.theme.colours;
        setColour (juce::Slider::rotarySliderFillColourId, themeColour (useLfoB ? colours.lfoB : colours.lfoA));
        getSlider().repaint();
        lfoResetPending.store (1);
        updateModAmount();
    });

    // The display-frame callback exists only while the knob is showing.
    showingWatcher = std::make_unique<ShowingWatcher> (*this);
    // The watcher reports only changes, so the present state has to be applied once by hand.
    followLfo (isInVisibleWindow());

    setColour (juce::Slider::thumbColourId, themeColour (productProcessor.theme.colours.main));
    updateModSourceColour();
}

ModulatedKnobControl::~ModulatedKnobControl()
{
    // No frame callback may run against a half-destroyed knob.
    vblankAttachment.reset();
    // The watcher could attach the frame callback again through followLfo, so it goes before the
    // rest. The parameter attachments follow, as their callbacks write to the slider.
    showingWatcher.reset();
    modSourceAttachment.reset();
    modDepthAttachment.reset();
    lfoBDepthAttachment.reset();
    lfoADepthAttachment.reset();
}

void ModulatedKnobControl::paint (juce::Graphics& g) { g.fillAll (juce::Colour (panelBackground)); }

void ModulatedKnobControl::updateModSourceColour()
{
    auto* source = productProcessor.parameters.getParameter (modSourceId);

    if (source == nullptr)
        return;

    // This is the normalised value, from 0 to 1. The "mod" amount is not worked out again here;
    // the source attachment does that.
    useLfoB = source->getValue() > 0.5f;
    const auto& colours = productProcessor.theme.colours;
    setColour (juce::Slider::rotarySliderFillColourId, themeColour (useLfoB ? colours.lfoB : colours.lfoA));
    getSlider().repaint();
}

void ModulatedKnobControl::updateModAmount()
{
    if (lfoADepthParameter == nullptr || lfoBDepthParameter == nullptr)
        return;

    const auto depth = (useLfoB ? lfoBDepthParameter : lfoADepthParameter)->get();
    // Both depths are percentages made into fractions: an LFO depth of 50 and a modulation depth
    // of 40 give 0.5 * 0.4 = 0.2.
    const auto amount = (depth * 0.01f) * modDepth;
    auto& sliderProperties = getSlider().getProperties();

    // A missing property would read as 0, so the contains test makes sure that a first amount of 0
    // is stored as well.
    if (sliderProperties.contains ("mod") && (double) sliderProperties["mod"] == (double) amount)
        return;

    sliderProperties.set ("mod", (double) amount);
    getSlider().repaint();
}

void ModulatedKnobControl::followLfo (bool visible)
{
    if (! visible)
    {
        vblankAttachment.reset();
        return;
    }

    // Peer and visibility changes can report the same state repeatedly; a running callback is
    // kept, without another reset.
    if (vblankAttachment != nullptr)
        return;

    // What was shown before the knob went out of sight is stale: start afresh, without a trail.
    lfoResetPending.store (1);
    vblankAttachment = std::make_unique<juce::VBlankAttachment> (this, [this] { onVBlank(); });
}

bool ModulatedKnobControl::isInVisibleWindow() const
{
    // One hidden ancestor is enough to hide the knob. A fully visible chain that is in no window
    // is caught by the missing peer.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return getPeer() != nullptr;
}

void ModulatedKnobControl::onVBlank()
{
    const auto source = useLfoB ? 1 : 0;

    if (const auto jumps = readTransportJumpCount (productProcessor); jumps != lastTransportJumpCount)
    {
        // The count is taken over even for an LFO that is not synced, so an old jump causes no
        // reset if syncing is turned on later.
        lastTransportJumpCount = jumps;

        if (isLfoSynced (productProcessor, source))
            lfoResetPending.store (1);
    }

    const auto now = readLfoDisplayValues (productProcessor, source);
    // Shape and trail permission are updated before the early return below, so they stay current
    // even while the outputs stand still.
    lfoShape = now.shape;
    lfoTrailAllowed.store (now.frequencyHz > 0.0f && now.shape != 1 && now.shape != 5);

    const std::array<float, 2> fresh { now.left, now.right };

    // A pending reset is not used up by returning here: it waits for the first frame whose values
    // differ.
    if (nearlyEqual (fresh[0], lfoValues[0]) && nearlyEqual (fresh[1], lfoValues[1]))
        return;

    // Copies of what is on screen now, since the branches below overwrite both pairs and the
    // repaint needs the old positions too.
    const auto shownPrevious = previousLfoValues;
    const auto shownCurrent = lfoValues;

    if (lfoResetPending.load() >= 1)
    {
        // With both pairs equal the trail has no length, so no line is drawn from a stale position
        // to the new one.
        previousLfoValues = lfoValues = fresh;
        hasPreviousLfoValues = true;
        lfoResetPending.fetch_sub (1, std::memory_order_relaxed);
    }
    else if (! hasPreviousLfoValues)
    {
        hasPreviousLfoValues = true;
        previousLfoValues = lfoValues = fresh;
    }
    else
    {
        previousLfoValues = lfoValues;
        lfoValues = fresh;
    }

    for (size_t channel = 0; channel < 2; ++channel)
        if (const auto area = getLfoDotArea (channel, shownPrevious, shownCurrent, previousLfoValues, lfoValues);
            ! area.isEmpty())
            repaint (area);
}

juce::Rectangle<int> ModulatedKnobControl::getLfoDotArea (size_t channel,
                                                          std::array<float, 2> fromPrevious,
                                                          std::array<float, 2> fromCurrent,
                                                          std::array<float, 2> toPrevious,
                                                          std::array<float, 2> toCurrent) const
{
    auto& knobSlider = getSlider();
    const auto bounds = knobSlider.getLookAndFeel().getSliderLayout (knobSlider).sliderBounds.toFloat();
    const auto diameter = juce::jmin (bounds.getWidth(), bounds.getHeight());

    if (diameter <= 0.0f)
        return {};

    // The ring and dot sizes of the product's knob drawing; hover may grow the knob by one
    // pixel, which the margin below covers.
    const auto ringRadius = 0.45f * diameter;
    const auto thickness = 0.038f * diameter;
    const auto dotRadius = juce::jmax (thickness * 0.5f, 1.5f);
    // Channel 0 circles outside the ring and channel 1 inside it. For a diameter of 100 the ring
    // radius is 45, the thickness 3.8 and the dot radius 1.9, giving orbits of 47.85 and 38.35.
    const std::array<float, 2> orbits { ringRadius + 1.5f * dotRadius, ringRadius - thickness - 1.5f * dotRadius };

    const auto rotary = knobSlider.getRotaryParameters();
    const auto start = rotary.startAngleRadians;
    const auto proportion = (float) knobSlider.valueToProportionOfLength (knobSlider.getValue());
    const auto valueAngle = start + proportion * (rotary.endAngleRadians - start);
    const auto mod = (float) (double) knobSlider.getProperties().getWithDefault ("mod", 0.0);
    // This equals (valueAngle - start) * mod. With the arc from 226 to 494 degrees, a knob at its
    // middle stands at 360; a mod of 0.2 gives a span of 26.8, so an output of 0.5 puts the dot at
    // 346.6 degrees.
    const auto span = valueAngle - (start + (valueAngle - start) * (1.0f - mod));

    const auto angleOf = [&] (float v) {
        return valueAngle - (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f) * span;
    };

    // The layout is in the slider's coordinates; adding the slider's position brings it into the
    // knob's, which repaint expects.
    const auto centre = bounds.getCentre() + knobSlider.getPosition().toFloat();
    const std::array<float, 4> angles { angleOf (fromPrevious[channel]), angleOf (fromCurrent[channel]),
                                        angleOf (toPrevious[channel]), angleOf (toCurrent[channel]) };

    // With a mod of 0 the span is 0 and the four angles coincide, so a running LFO causes no
    // repaint.
    if (constexpr auto unmoved = 1.0e-4f;
        std::abs (angles[0] - angles[2]) < unmoved && std::abs (angles[1] - angles[3]) < unmoved)
        return {};

    // The arc the dot and trail of both frames lie on, sampled finely enough that its bulge
    // between samples stays far below the margin.
    const auto [low, high] = std::minmax ({ angles[0], angles[1], angles[2], angles[3] });
    // The end points alone would miss the top of an arc that crosses it: from 350 to 370 degrees
    // the highest point lies at 360. A sweep of 0.12 radians takes 3 steps.
    const auto steps = juce::jlimit (1, 200, (int) std::ceil ((high - low) / 0.05f));
    auto left = std::numeric_limits<float>::max(), top = left;
    auto right = std::numeric_limits<float>::lowest(), bottom = right;

    for (int i = 0; i <= steps; ++i)
    {
        const auto a = low + (high - low) * (float) i / (float) steps;
        // Angles run clockwise from the top, hence sine for x and a subtracted cosine for y.
        const auto x = centre.x + orbits[channel] * std::sin (a);
        const auto y = centre.y - orbits[channel] * std::cos (a);
        left = juce::jmin (left, x);
        right = juce::jmax (right, x);
        top = juce::jmin (top, y);
        bottom = juce::jmax (bottom, y);
    }

    if (left > right)
        return {};

    const auto margin = dotRadius + 2.0f;
    return juce::Rectangle<float>::leftTopRightBottom (left - margin, top - margin, right + margin, bottom + margin)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

} // namespace vn::Zorch2
