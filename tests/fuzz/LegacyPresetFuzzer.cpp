// A preset file of the product's first generation: read, converted, and loaded as the
// converted preset would be.

#include "FuzzSupport.h"

#include "presets/ZorchPresetConverter.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();

    // Static, so the path is worked out for the first input and kept; each input then overwrites
    // the same file in it.
    static const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("legacy");
    folder.createDirectory();

    const auto file = folder.getChildFile ("Fuzzed.vnpreset");
    if (! file.replaceWithData (data, size))
        vn::fuzz::fail ("cannot write the preset file");

    // A null result is no failure: such input skips conversion and loading, and the run goes
    // straight on to pumping messages.
    if (auto xml = vn::Zorch2::readLegacyPreset (file))
    {
        // Changes the XML in place, using the running processor's own tag and version, so the
        // check below tests the converted tree.
        vn::Zorch2::convertLegacyPreset (*xml, processor.getStateTag(), processor.getVersionString (true));

        if (! processor.isStateOfThisPlugin (*xml))
            vn::fuzz::fail ("a converted preset is no preset of this plug-in");

        processor.restoreStateFromXml (*xml, false);
        vn::fuzz::renderAndCheck (processor);
    }

    vn::fuzz::pumpMessages();
    return 0;
}
