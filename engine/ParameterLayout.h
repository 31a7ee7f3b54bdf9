#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::Zorch2
{

/** The 44 automatable parameters, in the order hosts list them. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

namespace ParameterChoices
{
    // Lists are padded to a fixed length so that later entries can be added without
    // moving saved projects to other values.
    constexpr int numFilterTypes = 16;
    constexpr int numFilterPositions = 6;
    constexpr int numWaveforms = 8;
    constexpr int numOversamplingChoices = 8;
    constexpr int numNoteValues = 33;
    constexpr int quarterNoteIndex = 19;

    juce::StringArray filterTypes();
    juce::StringArray filterPositions();
    juce::StringArray waveforms();
    juce::StringArray oversampling();
    juce::StringArray noteValues();
} // namespace ParameterChoices

} // namespace vn::Zorch2
