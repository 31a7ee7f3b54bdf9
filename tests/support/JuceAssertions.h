#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Writes to this program's standard error the JUCE assertion failures in what a child process
    printed (a debug build of JUCE prints a line for each). The test run fails a host-level test
    whose output holds one, so this makes a child's count as the test program's own. */
void passOnJuceAssertions (const juce::String& childOutput);

} // namespace vn::test
