// The state blob a host hands back from its project file.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();

    processor.setStateInformation (data, (int) size);
    vn::fuzz::renderAndCheck (processor);

    // Whatever was restored saves again, and from then on saving and restoring change nothing.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr)
        vn::fuzz::fail ("the state saved after a restore does not read back");

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);

    processor.setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
    juce::MemoryBlock savedOnceMore;
    processor.getStateInformation (savedOnceMore);

    if (savedOnceMore != savedAgain)
        vn::fuzz::fail ("the state drifts: " + savedAgain.toString() + " became " + savedOnceMore.toString());

    vn::fuzz::pumpMessages();
    return 0;
}
