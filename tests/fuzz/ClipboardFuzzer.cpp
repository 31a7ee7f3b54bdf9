// Text pasted from the clipboard as a preset.

#include "FuzzSupport.h"

#include "core/ExternalText.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();

    // The clipboard's bytes as JUCE reads them (zero-terminated UTF-8 of any kind), then as
    // the platform layer's getTextFromClipboard hands them on.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto pasted = vn::pluginCore::withValidEncoding (juce::String::fromUTF8 (bytes.c_str(), (int) size));

    // Parsed as every outside XML must be: JUCE's own reader can stall on such text.
    if (const auto xml = vn::pluginCore::parseXmlText (pasted))
    {
        processor.restoreStateFromXml (*xml, false);
        processor.resetABSlots();
        processor.switchToSlot (false);
        processor.switchToSlot (true);
    }

    vn::fuzz::renderAndCheck (processor);
    vn::fuzz::pumpMessages();
    return 0;
}
