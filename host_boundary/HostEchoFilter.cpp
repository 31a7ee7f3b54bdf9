/*
 * Keeps, for each parameter, a ring of the values last reported to the host and matches incoming
 * values against it. Reporting fills the ring; a value of the host's own, or an echo of the latest
 * report, empties it.
 */
#include "HostEchoFilter.h"

#include <algorithm>

namespace vn::hostBoundary
{
HostEchoFilter::HostEchoFilter (size_t numParameters)
    : parameters (numParameters)
{}

bool HostEchoFilter::isEcho (size_t parameter, float value, bool reportWaits) noexcept
{
    auto& p = parameters[parameter];
    const auto echoesTheLatest = p.reports.isLatest (value);
    // Shared by all parameters and never unset: one proof on one parameter counts for the rest.
    hostWritesBack = hostWritesBack || (echoesTheLatest && p.latestReportMoved);

    if (p.reports.contains (value) && (hostWritesBack || reportWaits))
    {
        // After reports of 0.2 and 0.5, an incoming 0.2 leaves both in place, while 0.5 clears
        // them.
        if (echoesTheLatest)
            p.reports.clear();

        return true;
    }

    p.reports.clear();
    return false;
}

void HostEchoFilter::reported (size_t parameter, float value) noexcept
{
    auto& p = parameters[parameter];
    // Compares with the previous report, so it must precede the assignment below.
    p.latestReportMoved = p.reportedBefore && p.lastReport != value;
    p.lastReport = value;
    p.reportedBefore = true;
    p.reports.add (value);
}

void HostEchoFilter::ReportedValues::add (float value) noexcept
{
    values[next] = value;
    next = (next + 1) % values.size();
    count = std::min (count + 1, values.size());
}

bool HostEchoFilter::ReportedValues::contains (float value) const noexcept
{
    // Clearing restarts at slot 0, so the first count slots are the filled ones.
    const auto end = values.begin() + static_cast<std::ptrdiff_t> (count);
    return std::find (values.begin(), end, value) != end;
}

bool HostEchoFilter::ReportedValues::isLatest (float value) const noexcept
{
    // Adding the size first keeps the index in range: with next at 0 the latest is in slot 15.
    return count > 0 && values[(next + values.size() - 1) % values.size()] == value;
}
} // namespace vn::hostBoundary
