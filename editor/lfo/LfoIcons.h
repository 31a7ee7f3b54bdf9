#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vn::Zorch2::LfoIcons
{

/** The six waveform icons in waveform-choice order (sine, square, tri, rand, ramp down,
    ramp up), each in a box 30 units wide and 20 high. */
juce::Array<juce::Path> createWaveformIcons();

/** A quarter note, the sync switch's icon. */
juce::Path createNoteIcon();

/** A right-pointing chevron with rounded ends, the waveform arrows' icon. */
juce::Path createChevronIcon();

} // namespace vn::Zorch2::LfoIcons
