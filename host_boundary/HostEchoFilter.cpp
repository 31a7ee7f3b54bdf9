#include "HostEchoFilter.h"

#include <algorithm>

namespace vn::hostBoundary
{
HostEchoFilter::HostEchoFilter (size_t numParameters)
    : reports (numParameters),
      editedSinceReport (new std::atomic<bool>[numParameters] {})
{
}

bool HostEchoFilter::isEcho (size_t parameter, float value) noexcept
{
    auto& sent = reports[parameter];
    const auto echoesTheLatest = sent.isLatest (value);
    hostWritesBack = hostWritesBack || echoesTheLatest;

    if (sent.contains (value) && (hostWritesBack || editedSinceReport[parameter].load()))
    {
        if (echoesTheLatest)
            sent.clear();

        return true;
    }

    sent.clear();
    return false;
}

void HostEchoFilter::edited (size_t parameter) noexcept
{
    editedSinceReport[parameter].store (true);
}

void HostEchoFilter::reported (size_t parameter, float value) noexcept
{
    editedSinceReport[parameter].store (false);
    reports[parameter].add (value);
}

void HostEchoFilter::ReportedValues::add (float value) noexcept
{
    values[next] = value;
    next = (next + 1) % values.size();
    count = std::min (count + 1, values.size());
}

bool HostEchoFilter::ReportedValues::contains (float value) const noexcept
{
    const auto end = values.begin() + static_cast<std::ptrdiff_t> (count);
    return std::find (values.begin(), end, value) != end;
}

bool HostEchoFilter::ReportedValues::isLatest (float value) const noexcept
{
    return count > 0 && values[(next + values.size() - 1) % values.size()] == value;
}
} // namespace vn::hostBoundary
