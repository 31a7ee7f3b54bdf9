#include "SessionReload.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vn::test
{

juce::StringPairArray parametersInJuceState (const void* data, size_t size)
{
    juce::StringPairArray values;
    const auto* begin = static_cast<const char*> (data);
    const char magic[] = { 'V', 'C', '2', '!' };
    const auto* start = std::search (begin, begin + size, magic, magic + 4);

    if (start + 8 > begin + size)
        return values;

    uint32_t length = 0;
    std::memcpy (&length, start + 4, 4);
    const auto available = (size_t) (begin + size - (start + 8));

    if (const auto xml =
            juce::parseXML (juce::String::fromUTF8 (start + 8, (int) std::min<size_t> (length, available))))
        if (const auto* parameters = xml->getChildByName ("PARAMS"))
            for (auto* child : parameters->getChildIterator())
                values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    return values;
}

std::vector<std::string>
    stateDifferences (const juce::StringPairArray& saved, const juce::StringPairArray& now, const char* when)
{
    std::vector<std::string> found;

    for (const auto& id : saved.getAllKeys())
        if (const auto want = saved[id].getDoubleValue();
            ! now.containsKey (id)
            || std::abs (now[id].getDoubleValue() - want) > 1.0e-4 * std::max (1.0, std::abs (want)))
            found.push_back (
                (juce::String (when) + ": " + id + " saved " + saved[id] + SessionReloadTally::inTheStateMark + now[id])
                    .toStdString());

    return found;
}

void SessionReloadTally::addSession (std::vector<std::string> found)
{
    sessionsWithADifference += found.empty() ? 0 : 1;
    differences += (int) found.size();
    inTheState += (int) std::count_if (found.begin(), found.end(), [] (const std::string& line) {
        return line.find (inTheStateMark) != std::string::npos;
    });

    if (first.empty())
        first = std::move (found);
}

std::string SessionReloadTally::summary (const char* name, int sessions) const
{
    return juce::String::formatted ("%s: %d of %d sessions read back a value otherwise than saved (%d readings, %d of "
                                    "them the plug-in's state's)",
                                    name, sessionsWithADifference, sessions, differences, inTheState)
        .toStdString();
}

std::string SessionReloadTally::firstDifferences() const
{
    std::string shown;

    for (size_t i = 0; i < std::min<size_t> (first.size(), 10); ++i)
        shown += "\n  " + first[i];

    return shown;
}

} // namespace vn::test
