#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::hostBoundary
{
/** Whether a host is offered the processor's programs, and the parameter that switches them.

    A processor without programs reports one without a name, as JUCE advises (some hosts misbehave
    on none). That is no program to offer: hosts would list an empty entry, and validators reject a
    program without a name. The programs are offered when at least one of them has a name.
*/
inline bool hasNamedProgram (juce::AudioProcessor& processor)
{
    for (int i = 0, end = processor.getNumPrograms(); i < end; ++i)
        if (processor.getProgramName (i).isNotEmpty())
            return true;

    return false;
}
} // namespace vn::hostBoundary
