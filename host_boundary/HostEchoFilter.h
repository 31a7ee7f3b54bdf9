#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vn::hostBoundary
{
/** Tells an LV2 host's echo of a value the plug-in reported from a value of the host's own.

    A host that writes back what it hears sends the reported values again, with the next block or
    later: by then the editor may have set a newer one, which such a write would undo. So a value
    reported lately is an echo, to leave alone, once the host has shown that it writes back, or while
    an edit of the parameter waits to be reported; an echo of the latest report means the host has
    caught up. Any other value is the host's own, and the reports before it no longer hold the
    parameter's value.

    A host shows that it writes back by sending the latest report of a value that moved. The first
    report of each parameter only announces the value a session restored, which a host that never
    writes back sends as its own too.
*/
class HostEchoFilter
{
public:
    explicit HostEchoFilter (size_t numParameters);

    /** On the thread that runs the instance: true when the host's `value` (plain) is an echo.
        `reportWaits`: the plug-in changed the parameter and a run has yet to take the report of it,
        read from the very mark that schedules the report, so that the report settles the edit it
        carries.
    */
    bool isEcho (size_t parameter, float value, bool reportWaits) noexcept;

    /** On the thread that runs the instance: `value` (plain) is reported to the host. */
    void reported (size_t parameter, float value) noexcept;

private:
    // The last values reported for one parameter, newest last.
    class ReportedValues
    {
    public:
        void add (float value) noexcept;
        bool contains (float value) const noexcept;
        bool isLatest (float value) const noexcept;
        void clear() noexcept { count = next = 0; }

    private:
        std::array<float, 16> values {};
        size_t count = 0, next = 0;
    };

    struct Parameter
    {
        ReportedValues reports;
        float lastReport = 0.0f;
        bool reportedBefore = false, latestReportMoved = false;
    };

    std::vector<Parameter> parameters;
    bool hostWritesBack = false;
};
} // namespace vn::hostBoundary
