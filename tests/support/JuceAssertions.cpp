/*
 * Splits the text into lines and echoes those with JUCE's assertion wording, each marked as the
 * child's.
 */
#include "JuceAssertions.h"

#include <iostream>

namespace vn::test
{

void passOnJuceAssertions (const juce::String& childOutput)
{
    for (const auto& line : juce::StringArray::fromLines (childOutput))
        if (line.contains ("JUCE Assertion failure"))
            std::cerr << "child process: " << line << std::endl;
}

} // namespace vn::test
