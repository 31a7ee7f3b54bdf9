// The update check's gate file beside the settings file, which every instance on the machine
// reads and writes (other versions of the product too, and a damaged disk), and the clock it
// is compared with.
//
// Input: the file's bytes; its last eight bytes choose the time.

#include "FuzzSupport.h"

#include "TestEnvironment.h"

#include "update/UpdateCheckGate.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace
{
using vn::pluginCore::UpdateCheckGate;

// From 1970 up to the last day of the year 9999: any clock a machine shows.
constexpr juce::int64 latestTime = 253402300799999;

bool grants (const juce::File& folder, juce::int64 time)
{
    UpdateCheckGate gate ({ [time] { return juce::Time (time); }, folder, "Zorch2", "Vornak" });
    return gate.tryAcquire().has_value();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto folder = vn::test::getTestHome().getChildFile ("update-gate");
    folder.createDirectory();

    FuzzedDataProvider input (data, size);
    const auto now = input.ConsumeIntegralInRange<juce::int64> (1, latestTime);
    const auto content = input.ConsumeRemainingBytes<std::uint8_t>();

    const auto file = folder.getChildFile ("Zorch2.updatecheck");
    if (! file.replaceWithData (content.data(), content.size()))
        vn::fuzz::fail ("cannot write the gate file");

    if (! grants (folder, now))
    {
        // Refused: only a recent attempt in the file does that, and the file stays as it was.
        juce::MemoryBlock after;
        if (! file.loadFileAsData (after) || after != juce::MemoryBlock (content.data(), content.size()))
            vn::fuzz::fail ("a refusing gate changed its file");

        return 0;
    }

    // Granted: the attempt is in the file now, for every other instance to see, until a day has passed.
    if (grants (folder, now) || grants (folder, std::min (latestTime, now + UpdateCheckGate::minimumIntervalMs - 1)))
        vn::fuzz::fail ("the attempt at " + juce::String (now)
                        + " was not recorded: " + file.loadFileAsString().quoted());

    if (now + UpdateCheckGate::minimumIntervalMs <= latestTime
        && ! grants (folder, now + UpdateCheckGate::minimumIntervalMs))
        vn::fuzz::fail ("a day after " + juce::String (now) + " the gate still refuses");

    return 0;
}
