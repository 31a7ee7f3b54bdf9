// How the LV2 wrapper tells a host's echo of a value it reported from a value of the host's own.
// Each case is a run of what happens on the instance's thread: the host's values, the plug-in's
// edits and reports, in order; what counts is which of the host's values are taken for echoes.
#include <host_boundary/HostEchoFilter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vn::hostBoundary::HostEchoFilter;

struct EchoStep
{
    enum class Kind { edit, report, hostSends } kind;
    float value = 0.0f;
    // For the host's values: whether the plug-in must leave it alone as an echo.
    bool isEcho = false;
};

EchoStep edit() { return { EchoStep::Kind::edit }; }
EchoStep report (float value) { return { EchoStep::Kind::report, value }; }
EchoStep hostSends (float value, bool isEcho) { return { EchoStep::Kind::hostSends, value, isEcho }; }

struct EchoCase
{
    const char* name;
    std::vector<EchoStep> steps;
};

std::ostream& operator<< (std::ostream& stream, const EchoCase& test) { return stream << test.name; }

class HostEchoFilterRuns : public testing::TestWithParam<EchoCase>
{
};

TEST_P (HostEchoFilterRuns, TakeOnlyTheHostsEchoesForEchoes)
{
    HostEchoFilter filter (1);
    int step = 0;

    for (const auto& s : GetParam().steps)
    {
        ++step;

        switch (s.kind)
        {
            case EchoStep::Kind::edit:
                filter.edited (0);
                break;

            case EchoStep::Kind::report:
                filter.beginReports();
                filter.reported (0, s.value);
                break;

            case EchoStep::Kind::hostSends:
                EXPECT_EQ (filter.isEcho (0, s.value), s.isEcho)
                    << "step " << step << ": the host's " << s.value << (s.isEcho ? " is" : " is not") << " an echo";
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, HostEchoFilterRuns,
    testing::Values (
        // The values a session restores are announced with the first block; a host that never
        // writes back sends the same values as its own right after, and later automates.
        EchoCase { "AHostThatSendsItsStoredValuesAfterTheAnnouncementDoesNotWriteBack",
                   { report (0.5f), hostSends (0.5f, false), edit(), report (0.7f), edit(), report (0.9f),
                     hostSends (0.7f, false), hostSends (0.9f, false) } },
        // A host that writes back sends each report again, the older ones late: an older report
        // arriving after a newer edit would undo it.
        EchoCase { "AHostThatWritesBackHasItsLateEchoesIgnored",
                   { report (0.5f), hostSends (0.2f, false), edit(), report (0.7f), hostSends (0.7f, true),
                     edit(), report (0.8f), edit(), report (0.9f), hostSends (0.8f, true), hostSends (0.9f, true) } },
        // While an edit waits to be reported, a report's echo would undo it, whatever the host.
        EchoCase { "AnEchoWhileAnEditWaitsIsIgnoredInAnyHost",
                   { report (0.5f), edit(), report (0.7f), edit(), hostSends (0.7f, true) } },
        // A host's own value ends what the reports said: an earlier report sent again is its own.
        EchoCase { "AfterTheHostsOwnValueEarlierReportsAreItsOwnToo",
                   { report (0.5f), edit(), report (0.7f), hostSends (0.3f, false), hostSends (0.5f, false) } }),
    [] (const testing::TestParamInfo<EchoCase>& info) { return std::string (info.param.name); });

TEST (HostEchoFilter, AnEditMadeWhileTheReportsAreTakenStillWaits)
{
    // The wrapper takes the edits' marks for the reports of a run, then reports each value. An
    // edit that lands in between is in no report yet: an echo of the older report must not undo
    // it, in a host that never wrote back.
    HostEchoFilter filter (1);
    filter.beginReports();
    filter.reported (0, 0.5f);

    filter.edited (0);
    filter.beginReports();
    filter.edited (0);
    filter.reported (0, 0.7f);

    EXPECT_TRUE (filter.isEcho (0, 0.5f)) << "the older report came back while an edit waited";
}
} // namespace
