// What each further plug-in instance costs in resident memory, the shared tables excluded.

#include "AllocationCounter.h"

#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#if defined(__GLIBC__)
# include <malloc.h>
#endif

namespace
{
// The second figure in statm counts resident pages, so it is multiplied by the page size to give
// bytes. Both counts start at 0, so a file that cannot be opened gives 0.
long residentBytes()
{
    long pages = 0, residentPages = 0;
    std::ifstream ("/proc/self/statm") >> pages >> residentPages;
    return residentPages * sysconf (_SC_PAGESIZE);
}

// Processes one silent stereo block after preparing, because a page counts as resident only once
// it has been touched: what the first block touches is then part of the figure.
std::unique_ptr<vn::Zorch2::PluginAudioProcessor> makePreparedInstance (double sampleRate)
{
    auto processor = std::make_unique<vn::Zorch2::PluginAudioProcessor>();
    processor->prepareToPlay (sampleRate, 512);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    return processor;
}
} // namespace

TEST (MemoryPerInstance, EachFurtherInstanceStaysWithinItsBudgetAtEveryRate)
{
    // Sanitizer builds keep shadow memory and quarantined blocks: their figures mean nothing here.
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "resident memory is not representative in this build";

    struct Case
    {
        double sampleRate;
        long budgetBytes;
    };

    constexpr long megabyte = 1024L * 1024;
    const Case cases[] { { 44100.0, megabyte },
                         { 48000.0, megabyte },
                         { 96000.0, 2 * megabyte },
                         { 192000.0, 2 * megabyte } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);

        // Keeps this rate's instances alive until the end of the round, so that no instance is
        // built in memory another one has just given back.
        std::vector<std::unique_ptr<vn::Zorch2::PluginAudioProcessor>> instances;
        instances.push_back (makePreparedInstance (c.sampleRate)); // builds the tables every instance shares

        // What the previous rate's instances freed would otherwise be reused unseen.
#if defined(__GLIBC__)
        malloc_trim (0);
#endif

        constexpr int numFurther = 16;
        // Read after the first instance exists, so that neither it nor the shared tables count.
        const auto before = residentBytes();

        for (int i = 0; i < numFurther; ++i)
            instances.push_back (makePreparedInstance (c.sampleRate));

        // An average over the 16 further instances: growth of 8 MiB in total gives 512 KiB each.
        const auto perInstance = (residentBytes() - before) / numFurther;
        const auto rateName = std::to_string ((int) c.sampleRate);
        RecordProperty ("residentBytesPerInstanceAt" + rateName, std::to_string (perInstance));
        std::cout << "resident memory per further instance at " << rateName << " Hz: " << perInstance / 1024 << " KiB"
                  << std::endl;

        EXPECT_LE (perInstance, c.budgetBytes);
    }
}
