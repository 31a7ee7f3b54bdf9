#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Writes a theme file (its folder made first) and gives it back: `tag` other than "theme" makes
    a file that is no theme. */
inline juce::File writeTheme (const juce::File& file,
                              const juce::String& main,
                              const juce::String& lfoA = "0xff000001",
                              const juce::String& lfoB = "0xff000002",
                              const juce::String& tag = "theme")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<" + tag + " mainColour=\"" + main + "\" lfoAColour=\"" + lfoA + "\" lfoBColour=\"" + lfoB
                          + "\"/>");
    return file;
}

} // namespace vn::test
