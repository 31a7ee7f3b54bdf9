/*
 * Holds the identifiers under which the parameters and the editor's view state are found. Being
 * inline constants, they exist once in the whole program however many files include them. The
 * processor, the randomiser and the view code must use these objects rather than retyped texts,
 * since a misspelt ID would simply find nothing. Both LFOs get their IDs from one struct, which
 * keeps the two sets alike.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::Zorch2
{

namespace Zorch2Params
{
    /** The six parameter IDs of one LFO; index "0" is LFO A and "1" is LFO B. */
    struct LfoParams
    {
        // The index becomes part of each text: "0" gives "lfo0Depth" and "1" gives "lfo1Depth".
        // The second argument is JUCE's version hint, which affects the parameter order in Audio
        // Units, so existing parameters must keep theirs.
        explicit LfoParams (const juce::String& index)
            : depth ("lfo" + index + "Depth", 1),
              syncOrFree ("lfo" + index + "SyncOrFree", 1),
              freeRate ("lfo" + index + "FreeRate", 1),
              syncedPeriod ("lfo" + index + "SyncedPeriod", 1),
              waveform ("lfo" + index + "Waveform", 1),
              phaseDiff ("lfo" + index + "PhaseDiff", 1)
        {}

        juce::ParameterID depth, syncOrFree, freeRate, syncedPeriod, waveform, phaseDiff;
    };

    // These texts are the keys of every saved project and preset: they never change.
    inline const juce::ParameterID dry { "dry", 1 };
    inline const juce::ParameterID wet { "wet", 1 };
    inline const juce::ParameterID dryEnabled { "dryEnabled", 1 };
    inline const juce::ParameterID wetEnabled { "wetEnabled", 1 };
    // The randomiser skips this whole group of five, so randomising never alters the dry and wet
    // levels or their switches.
    inline const juce::ParameterID dryWetLink { "dryWetLink", 1 };

    inline const juce::ParameterID drive { "drive", 1 };
    inline const juce::ParameterID driveCharacter { "driveCharacter", 1 };
    inline const juce::ParameterID driveModDepth { "driveModDepth", 1 };

    inline const juce::ParameterID crushDitherAmount { "crushDitherAmount", 1 };
    inline const juce::ParameterID crushDitherDualMode { "crushDitherDualMode", 1 };
    inline const juce::ParameterID crush { "crush", 1 };
    inline const juce::ParameterID crushModDepth { "crushModDepth", 1 };

    inline const juce::ParameterID downsamp { "downsamp", 1 };
    inline const juce::ParameterID downsampModDepth { "downsampModDepth", 1 };
    inline const juce::ParameterID downsampJitter { "downsampJitter", 1 };
    inline const juce::ParameterID downsampJitterDualMode { "downsampJitterDualMode", 1 };

    inline const juce::ParameterID filterEnabled { "filterEnabled", 1 };
    // The randomiser picks only entries 0 to 3 here and 0 to 1 for the position; its limits need
    // adjusting when the usable entries change.
    inline const juce::ParameterID filterType { "filterType", 1 };
    inline const juce::ParameterID filterPosition { "filterPosition", 1 };
    inline const juce::ParameterID filterFreq { "filterFreq", 1 };
    inline const juce::ParameterID filterRes { "filterRes", 1 };
    inline const juce::ParameterID filterFreqModDepth { "filterFreqModDepth", 1 };
    inline const juce::ParameterID filterResModDepth { "filterResModDepth", 1 };

    // Letters in the code stand against digits in the saved texts: lfoB.freeRate is
    // "lfo1FreeRate".
    inline const LfoParams lfoA { "0" };
    inline const LfoParams lfoB { "1" };

    // One switch for each of the five ModDepth parameters above; off selects LFO A and on selects
    // LFO B, so a new modulated parameter needs both a depth and a source.
    inline const juce::ParameterID driveModSource { "driveModSource", 1 };
    inline const juce::ParameterID crushModSource { "crushModSource", 1 };
    inline const juce::ParameterID downsampModSource { "downsampModSource", 1 };
    inline const juce::ParameterID filterFreqModSource { "filterFreqModSource", 1 };
    inline const juce::ParameterID filterResModSource { "filterResModSource", 1 };

    inline const juce::ParameterID compEnabled { "compEnabled", 1 };
    inline const juce::ParameterID compAmount { "compAmount", 1 };
    inline const juce::ParameterID compPhat { "compPhat", 1 };
    inline const juce::ParameterID oversampling { "oversampling", 1 };
} // namespace Zorch2Params

/** Names of the editor view-state tree. */
namespace ViewIds
{
    // As a ValueTree type this is also the element name when the tree is written as XML, so
    // renaming it would orphan the view state in saved projects.
    inline const juce::Identifier uiView { "UIVIEW" };
    // A property of the tree above; constructing a UIView sets it to 0, whatever the tree held
    // before.
    inline const juce::Identifier selectedLfoTab { "SELECTED_LFO_TAB" };
} // namespace ViewIds

} // namespace vn::Zorch2
