// What each further plug-in instance costs in resident memory, the shared tables excluded.

#include "AllocationCounter.h"

#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{
long residentBytes()
{
    long pages = 0, residentPages = 0;
    std::ifstream ("/proc/self/statm") >> pages >> residentPages;
    return residentPages * sysconf (_SC_PAGESIZE);
}

std::unique_ptr<vn::Zorch2::PluginAudioProcessor> makePreparedInstance()
{
    auto processor = std::make_unique<vn::Zorch2::PluginAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    return processor;
}
} // namespace

TEST (MemoryPerInstance, EachFurtherInstanceStaysWithinEightMegabytes)
{
    // Sanitizer builds keep shadow memory and quarantined blocks: their figures mean nothing here.
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "resident memory is not representative in this build";

    std::vector<std::unique_ptr<vn::Zorch2::PluginAudioProcessor>> instances;
    instances.push_back (makePreparedInstance()); // builds the tables shared by every instance

    constexpr int numFurther = 16;
    const auto before = residentBytes();

    for (int i = 0; i < numFurther; ++i)
        instances.push_back (makePreparedInstance());

    const auto perInstance = (residentBytes() - before) / numFurther;
    RecordProperty ("residentBytesPerInstance", std::to_string (perInstance));
    std::cout << "resident memory per further instance: " << perInstance / 1024 << " KiB" << std::endl;

    EXPECT_LE (perInstance, 8L * 1024 * 1024);
}
