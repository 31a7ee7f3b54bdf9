#include "core/platform/DesktopServices.h"

#include "core/ExternalText.h"

namespace vn::pluginCore::platform
{

void copyTextToClipboard (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); }

// Another program may put any bytes on the clipboard as UTF-8 text.
juce::String getTextFromClipboard() { return withValidEncoding (juce::SystemClipboard::getTextFromClipboard()); }

bool openInBrowser (const juce::URL& url) { return ! url.isEmpty() && url.launchInDefaultBrowser(); }

void revealInFileManager (const juce::File& file)
{
    if (file.exists())
        file.revealToUser();
}

bool isHiddenFile (const juce::File& file) { return file.isHidden(); }

} // namespace vn::pluginCore::platform
