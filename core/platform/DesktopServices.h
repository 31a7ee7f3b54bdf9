#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The few desktop services the plug-in uses: the clipboard, the browser, the file
    manager and the hidden-file test.
*/
namespace vn::pluginCore::platform
{

void copyTextToClipboard (const juce::String& text);
juce::String getTextFromClipboard();

/** Opens a web address in the user's browser; does nothing for an empty address. */
bool openInBrowser (const juce::URL& url);

/** Shows a file or folder in the file manager (Finder on macOS). */
void revealInFileManager (const juce::File& file);

/** True for a file the file manager hides: a dot file, or on macOS a file flagged hidden. */
bool isHiddenFile (const juce::File& file);

} // namespace vn::pluginCore::platform
