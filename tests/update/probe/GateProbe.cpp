// Another process competing for the update gate: waits for a start signal (a file appearing),
// asks the gate once with a fixed clock and prints "allowed" or "refused".
//
//   zorch2_update_gate_probe <gate folder> <time in ms> <start signal file>

#include "PollUntil.h"

#include "update/UpdateCheckGate.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const auto now = juce::String (argv[2]).getLargeIntValue();
    const juce::File startSignal (juce::String::fromUTF8 (argv[3]));

    vn::pluginCore::UpdateCheckGate gate ({ [now] { return juce::Time (now); }, folder, "Zorch2", "Vornak" });

    if (! vn::test::pollUntil ([&] { return startSignal.exists(); }, std::chrono::seconds (10),
                               [] { juce::Thread::yield(); }))
        return 3;

    auto holder = gate.tryAcquire();
    std::cout << (holder.has_value() ? "allowed" : "refused") << std::endl;
    return 0;
}
