/*
 * Builds the plugin's parameter set and the text lists behind its choice parameters.
 * createParameterLayout takes a LayoutBuilder through the controls one by one; each add method
 * turns a default, texts and, where needed, a range into a JUCE parameter and appends it to one
 * growing layout, so the sequence of calls is the sequence of parameters. The finished layout is
 * then moved out to the caller. The processor later looks the same parameters up by id and type,
 * so both have to agree with what is set here.
 */
#include "engine/ParameterLayout.h"

#include "core/ParameterText.h"
#include "engine/FreqParamFormat.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace ParameterChoices
{
    namespace
    {
        // Takes the list by value and appends fillers up to the length; a list that is already
        // long enough comes back unchanged. A choice parameter shows the host index / (count - 1),
        // so with 16 filter types Bandpass lies at 1/15, and it stays there when a filler gives
        // way to a real entry.
        juce::StringArray paddedWithReserved (juce::StringArray entries, int length)
        {
            while (entries.size() < length)
                entries.add ("reserved");

            return entries;
        }
    } // namespace

    juce::StringArray filterTypes()
    {
        return paddedWithReserved ({ "Lowpass", "Bandpass", "Hipass", "Comb" }, numFilterTypes);
    }

    juce::StringArray filterPositions() { return paddedWithReserved ({ "Input", "Output" }, numFilterPositions); }

    juce::StringArray waveforms()
    {
        // The position in this list is the parameter's value. It differs from the shape numbers
        // noted at LfoDisplayValues: index 3 is the random wave here but ramp down there, so one
        // can't be used as the other without a mapping.
        return paddedWithReserved ({ "sine", "square", "tri", "rand", "ramp down", "ramp up" }, numWaveforms);
    }

    juce::StringArray oversampling() { return { "off", "x2", "x4", "x8", "", "", "", "" }; }

    juce::StringArray noteValues()
    {
        // Eleven lengths from long to short, each as dotted, plain and triplet, make 33 entries.
        // Length n, counted from 0, has its plain form at 3n + 1: the quarter is length 6, so it
        // sits at 19, the value of quarterNoteIndex.
        return { "16/1d", "16/1", "16/1T", "8/1d", "8/1",   "8/1T",  "4/1d", "4/1",   "4/1T",  "2/1d", "2/1",
                 "2/1T",  "1/1d", "1/1",   "1/1T", "1/2d",  "1/2",   "1/2T", "1/4d",  "1/4",   "1/4T", "1/8d",
                 "1/8",   "1/8T", "1/16d", "1/16", "1/16T", "1/32d", "1/32", "1/32T", "1/64d", "1/64", "1/64T" };
    }
} // namespace ParameterChoices

namespace
{
    using namespace pluginCore;
    namespace ids = Zorch2Params;

    // An interval of 0 means no snapping, and a skew of 1 a linear control.
    const juce::NormalisableRange<float> gainRange { -48.0f, 18.0f, 0.0f, 1.0f };
    const juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.0f, 1.0f };
    // Skews that put 1000 Hz and 2 Hz at the middle of their controls.
    const juce::NormalisableRange<float> filterFrequencyRange { 20.0f, 20000.0f, 0.0f, 0.229904547f };
    // Halfway along the control this skew gives 20 * 0.5^(1 / 0.30103), which is 20 * 0.1 = 2 Hz.
    const juce::NormalisableRange<float> lfoRateRange { 0.0f, 20.0f, 0.0f, 0.30102998f };

    // Equal to the start of gainRange. Move both together, or the floor given to the text
    // formatter is no longer the bottom of the control.
    constexpr float dryWetFloorDb = -48.0f;
    // Has to match the end of lfoRateRange, since the rate's text attributes are built from it.
    constexpr float maximumLfoRate = 20.0f;

    class LayoutBuilder
    {
    public:
        void addFloat (const juce::ParameterID& id,
                       const juce::String& name,
                       juce::NormalisableRange<float> range,
                       float defaultValue,
                       const juce::AudioParameterFloatAttributes& attributes)
        {
            // The float parameters of this layout all come through here, so the text parsing
            // wrapper is applied in one place and gets each parameter's own default.
            parameters.add (std::make_unique<juce::AudioParameterFloat> (
                id, name, range, defaultValue, withFiniteTextParsing (attributes, defaultValue)));
        }

        // Values are held as 0..100, not as fractions; code that wants 0..1 has to scale by 0.01,
        // as percent() in the processor does.
        void addPercent (const juce::ParameterID& id, const juce::String& name, float defaultValue)
        {
            addFloat (id, name, percentRange, defaultValue,
                      getFloatParameterAttributesWithNDecimals (0).withLabel ("%"));
        }

        void addGain (const juce::ParameterID& id, const juce::String& name, float defaultValue)
        {
            addFloat (id, name, gainRange, defaultValue,
                      getFloatParameterAttributesWithInfinityText (dryWetFloorDb).withLabel ("dB"));
        }

        // The text for false comes before the text for true, so swapping the two strings relabels
        // the control without changing what it does.
        void addBool (const juce::ParameterID& id,
                      const juce::String& name,
                      bool defaultValue,
                      const juce::String& falseText,
                      const juce::String& trueText)
        {
            parameters.add (std::make_unique<juce::AudioParameterBool> (
                id, name, defaultValue, getBoolParameterAttributesWithText (falseText, trueText)));
        }

        void addChoice (const juce::ParameterID& id,
                        const juce::String& name,
                        const juce::StringArray& choices,
                        int defaultIndex)
        {
            parameters.add (std::make_unique<juce::AudioParameterChoice> (id, name, choices, defaultIndex));
        }

        // With these defaults an LFO runs free at 0 Hz, so it stands still until a rate is set or
        // sync is chosen.
        void addLfo (const ids::LfoParams& lfo, const juce::String& name)
        {
            addPercent (lfo.depth, name + " Depth", 100.0f);
            addBool (lfo.syncOrFree, name + " Sync Or Free", false, "Free", "Sync");
            addFloat (lfo.freeRate, name + " Free Rate", lfoRateRange, 0.0f,
                      FreqParamFormat::getLfoFreqParameterAttributes (maximumLfoRate).withLabel ("Hz"));
            addChoice (lfo.syncedPeriod, name + " Synced Period", ParameterChoices::noteValues(),
                       ParameterChoices::quarterNoteIndex);
            addChoice (lfo.waveform, name + " Waveform", ParameterChoices::waveforms(), 0);
            addPercent (lfo.phaseDiff, name + " L/R Phase Offset", 0.0f);
        }

        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
    };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    LayoutBuilder layout;

    layout.addGain (ids::dry, "Dry", -6.0f);
    layout.addGain (ids::wet, "Wet", -6.0f);
    layout.addBool (ids::dryEnabled, "Dry On/Off", true, "Off", "On");
    layout.addBool (ids::wetEnabled, "Wet On/Off", true, "Off", "On");
    layout.addBool (ids::dryWetLink, "Dry Wet Link", false, "Unlinked", "Linked");

    layout.addPercent (ids::drive, "Drive", 0.0f);
    layout.addPercent (ids::driveCharacter, "Drive Character", 0.0f);
    layout.addPercent (ids::driveModDepth, "Drive Mod Depth", 0.0f);

    layout.addPercent (ids::crushDitherAmount, "Crush Dither", 0.0f);
    layout.addBool (ids::crushDitherDualMode, "Crush Dither Dual Mode", true, "Shared", "Per-Channel");
    layout.addPercent (ids::crush, "Crush", 0.0f);
    layout.addPercent (ids::crushModDepth, "Crush Mod Depth", 0.0f);

    layout.addPercent (ids::downsamp, "Downsamp", 0.0f);
    layout.addPercent (ids::downsampModDepth, "Downsamp Mod Depth", 0.0f);
    layout.addPercent (ids::downsampJitter, "Downsamp Jitter", 0.0f);
    layout.addBool (ids::downsampJitterDualMode, "Jitter Dual Mode", false, "Shared", "Per-Channel");

    layout.addBool (ids::filterEnabled, "Filter On/Off", true, "Off", "On");
    layout.addChoice (ids::filterType, "Filter Type", ParameterChoices::filterTypes(), 0);
    // The default index 1 is Output; the processor takes index 0 as the input position and any
    // other as the output.
    layout.addChoice (ids::filterPosition, "Filter Position", ParameterChoices::filterPositions(), 1);
    layout.addFloat (ids::filterFreq, "Filter Freq", filterFrequencyRange, 8000.0f, FreqParamFormat::makeAttributes());
    layout.addPercent (ids::filterRes, "Filter Res", 15.0f);
    layout.addPercent (ids::filterFreqModDepth, "Filter Freq Mod Depth", 0.0f);
    layout.addPercent (ids::filterResModDepth, "Filter Res Mod Depth", 0.0f);

    layout.addLfo (ids::lfoA, "LFO A");
    layout.addLfo (ids::lfoB, "LFO B");

    // For all five source switches false means LFO A; modulationBuffer in the processor depends on
    // that.
    layout.addBool (ids::driveModSource, "Drive Mod Source", false, "LFO A", "LFO B");
    layout.addBool (ids::crushModSource, "Crush Mod Source", false, "LFO A", "LFO B");
    layout.addBool (ids::downsampModSource, "Downsamp Mod Source", false, "LFO A", "LFO B");
    layout.addBool (ids::filterFreqModSource, "Filter Freq Mod Source", false, "LFO A", "LFO B");
    layout.addBool (ids::filterResModSource, "Filter Res Mod Source", false, "LFO A", "LFO B");

    layout.addBool (ids::compEnabled, "Comp On/Off", false, "Off", "On");
    layout.addPercent (ids::compAmount, "Comp Amount", 0.0f);
    layout.addBool (ids::compPhat, "Comp Phat", true, "Off", "On");
    layout.addChoice (ids::oversampling, "Oversampling", ParameterChoices::oversampling(), 0);

    // A member of a local object is not moved implicitly on return, and the layout owns its
    // parameters through unique_ptr and can't be copied, so the explicit move is needed.
    return std::move (layout.parameters);
}

} // namespace vn::Zorch2
