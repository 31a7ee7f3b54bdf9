// How the LV2 wrapper tells a host's echo of a value it reported from a value of the host's own.
// Each case is a run of what happens on the instance's thread: the host's values, the plug-in's
// edits and reports, in order; what counts is which of the host's values are taken for echoes.
#include <host_boundary/HostEchoFilter.h>
#include <host_boundary/ParameterPorts.h>

#include "EveryOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{
using vn::hostBoundary::HostEchoFilter;
using vn::hostBoundary::ParameterPorts;

struct EchoStep
{
    enum class Kind
    {
        edit,
        report,
        hostSends
    } kind;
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
{};

TEST_P (HostEchoFilterRuns, TakeOnlyTheHostsEchoesForEchoes)
{
    HostEchoFilter filter (1);
    auto reportWaits = false;
    int step = 0;

    for (const auto& s : GetParam().steps)
    {
        ++step;

        switch (s.kind)
        {
            case EchoStep::Kind::edit:
                reportWaits = true;
                break;

            case EchoStep::Kind::report:
                reportWaits = false;
                filter.reported (0, s.value);
                break;

            case EchoStep::Kind::hostSends:
                EXPECT_EQ (filter.isEcho (0, s.value, reportWaits), s.isEcho)
                    << "step " << step << ": the host's " << s.value << (s.isEcho ? " is" : " is not") << " an echo";
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Hosts,
    HostEchoFilterRuns,
    testing::Values (
        // The values a session restores are announced with the first block; a host that never
        // writes back sends the same values as its own right after, and later automates.
        EchoCase { "AHostThatSendsItsStoredValuesAfterTheAnnouncementDoesNotWriteBack",
                   { report (0.5f), hostSends (0.5f, false), edit(), report (0.7f), edit(), report (0.9f),
                     hostSends (0.7f, false), hostSends (0.9f, false) } },
        // A host that writes back sends each report again, the older ones late: an older report
        // arriving after a newer edit would undo it.
        EchoCase { "AHostThatWritesBackHasItsLateEchoesIgnored",
                   { report (0.5f), hostSends (0.2f, false), edit(), report (0.7f), hostSends (0.7f, true), edit(),
                     report (0.8f), edit(), report (0.9f), hostSends (0.8f, true), hostSends (0.9f, true) } },
        // While an edit waits to be reported, a report's echo would undo it, whatever the host.
        EchoCase { "AnEchoWhileAnEditWaitsIsIgnoredInAnyHost",
                   { report (0.5f), edit(), report (0.7f), edit(), hostSends (0.7f, true) } },
        // A host's own value ends what the reports said: an earlier report sent again is its own.
        EchoCase { "AfterTheHostsOwnValueEarlierReportsAreItsOwnToo",
                   { report (0.5f), edit(), report (0.7f), hostSends (0.3f, false), hostSends (0.5f, false) } }),
    [] (const testing::TestParamInfo<EchoCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/*  Every order of a user's edits and an LV2 host's runs, up to a stated number of operations, with
    the two threads' steps interleaved wherever they touch what they share: the parameter's value,
    and the mark that schedules its report (ParameterPorts' flag, which a run takes, inside
    takeReports, before it reads the value to report: the edits may take steps in between, from the
    callback that reads it). The runs and edits are ParameterPorts' own calls. Each host value
    the filter judges, and what the plug-in and the host hold at the end, must be what a small model
    of the rules says for the same steps: an echo is a value among the reports since the last
    clear, ignored while the host has shown that it writes back or while an edit waits to be
    reported, which it does from the step that schedules its report to the step that takes it.
    After the explored steps the host plays on until it has heard everything, and then sends every
    value reported before the latest, which the model judges again: an edit left waiting for ever
    has them all ignored. A host value that comes between an edit's value and its schedule finds no
    edit waiting and is set: JUCE sets a parameter before it tells the listeners, and the host then
    hears the value it set.
*/
namespace echoOrders
{
    constexpr size_t maxOperations = 6, maxEdits = 3;

    enum class HostKind
    {
        writesBackAtOnce, // sends each report back with the next run
        writesBackLate, // sends each report back two runs later
        ownValues // never writes back: sends values of its own, some equal to earlier reports
    };

    /*  The rules, step by step, apart from the filter's own book-keeping. */
    struct Model
    {
        std::vector<float> reports; // since the last clear, newest last
        float lastReport = 0.0f;
        bool reportedBefore = false, latestMoved = false, hostWritesBack = false, reportWaits = false;
        float value = 0.0f;

        bool isEcho (float hostValue)
        {
            const auto echoesTheLatest = ! reports.empty() && reports.back() == hostValue;
            hostWritesBack = hostWritesBack || (echoesTheLatest && latestMoved);
            const auto among = std::find (reports.begin(), reports.end(), hostValue) != reports.end();

            if (among && (hostWritesBack || reportWaits))
            {
                if (echoesTheLatest)
                    reports.clear();

                return true;
            }

            reports.clear();
            value = hostValue;
            return false;
        }

        void reported (float v)
        {
            latestMoved = reportedBefore && lastReport != v;
            lastReport = v;
            reportedBefore = true;
            reports.push_back (v);
        }
    };

    /*  The wrapper's side: ParameterPorts, as the LV2 client drives it. The user's edit sets the
    parameter's value, then schedules its report (valueChanged); a run judges the host's value
    (isEcho), then takes the reports (takeReports), which takes the schedule and reads the value
    the parameter has then.
*/
    struct Wrapper
    {
        ParameterPorts ports { { 0.0f } };
        std::atomic<float> value { 0.0f };

        bool isEcho (float hostValue)
        {
            if (ports.isEcho (0, hostValue))
                return true;

            value = hostValue;
            return false;
        }
    };

    struct Host
    {
        HostKind kind;
        std::vector<float> heard; // every report, oldest first
        float copy = 0.0f; // what it holds for the parameter
        int runsStarted = 0;
        std::vector<int> heardInRun;

        // What it sends with run `run` (none: -1 for no value).
        std::optional<float> sends (int run, size_t ownChoice) const
        {
            const auto reportOfRun = [&] (int r) -> std::optional<float> {
                for (size_t i = 0; i < heard.size(); ++i)
                    if (heardInRun[i] == r)
                        return heard[i];
                return std::nullopt;
            };

            switch (kind)
            {
                case HostKind::writesBackAtOnce:
                    return reportOfRun (run - 1);
                case HostKind::writesBackLate:
                    return reportOfRun (run - 2);
                case HostKind::ownValues:
                    if (ownChoice == 1 && ! heard.empty())
                        return heard.front();
                    if (ownChoice == 2)
                        return 10.0f + (float) run;
                    return std::nullopt;
            }

            return std::nullopt;
        }
    };

    std::string describe (HostKind kind)
    {
        switch (kind)
        {
            case HostKind::writesBackAtOnce:
                return "a host that writes back at once";
            case HostKind::writesBackLate:
                return "a host that writes back two runs late";
            case HostKind::ownValues:
                return "a host that never writes back";
        }

        return {};
    }

    std::ostream& operator<< (std::ostream& stream, HostKind kind) { return stream << describe (kind); }

    class Scenario
    {
    public:
        Scenario (HostKind kindIn, vn::test::EveryOrder& orderIn)
            : order (orderIn)
        {
            host.kind = kindIn;
        }

        void play()
        {
            // The first run announces the value a session restored: the wrapper's listener hears it.
            edit (0.0f);

            int runStep = -1;
            std::optional<float> runInput;

            // The next step: the edit's or the run's under way, a new one, or the end.
            enum class Action
            {
                continueEdit,
                beginEdit,
                continueRun,
                beginRun,
                end
            };

            for (;;)
            {
                std::array<std::pair<Action, size_t>, 6> options;
                size_t count = 0;

                if (const auto editAction = nextEditAction())
                    options[count++] = { *editAction == EditAction::continueEdit ? Action::continueEdit : Action::beginEdit, 0 };

                if (runStep >= 0)
                    options[count++] = { Action::continueRun, 0 };
                else if (operations < maxOperations)
                    for (size_t input = 0; input < (host.kind == HostKind::ownValues ? 3u : 1u); ++input)
                        options[count++] = { Action::beginRun, input };

                if (editStep < 0 && runStep < 0)
                    options[count++] = { Action::end, 0 };

                const auto [action, input] = options[order.choose (count)];

                switch (action)
                {
                    case Action::continueEdit:
                        takeEditStep (EditAction::continueEdit);
                        break;
                    case Action::beginEdit:
                        takeEditStep (EditAction::beginEdit);
                        break;
                    case Action::continueRun:
                        runStep = runStepOf (runStep, runInput, true);
                        break;
                    case Action::beginRun:
                        ++operations;
                        runInput = host.sends (host.runsStarted++, input);
                        runStep = runStepOf (0, runInput, true);
                        break;
                    case Action::end:
                        break;
                }

                if (action == Action::end)
                    break;
            }

            // The host plays on until it has heard everything and sent back what it writes back.
            for (int i = 0; i < 3; ++i)
                run (host.kind == HostKind::ownValues ? std::nullopt : host.sends (host.runsStarted++, 0));

            EXPECT_EQ (wrapper.value.load(), model.value) << where ("the plug-in's value at the end");
            EXPECT_EQ (host.copy, wrapper.value.load()) << where ("the host's copy at the end");

            // A host that never writes back sets its own values, among them ones reported before.
            if (host.kind == HostKind::ownValues)
                for (const auto earlier : std::vector<float> (host.heard.begin(), host.heard.end() - 1))
                    judge (earlier);
        }

    private:
        enum class EditAction
        {
            continueEdit,
            beginEdit
        };

        // The edit's step that may come next: the one under way's, or a new edit's while the
        // operations last.
        std::optional<EditAction> nextEditAction() const
        {
            if (editStep >= 0)
                return EditAction::continueEdit;

            if (operations < maxOperations && edits < maxEdits)
                return EditAction::beginEdit;

            return std::nullopt;
        }

        void takeEditStep (EditAction action)
        {
            if (action == EditAction::beginEdit)
            {
                ++operations;
                editValue = (float) ++edits;
                editStep = 0;
            }

            editStep = editStepOf (editStep, editValue);
        }

        // Each step returns the next one, or -1 when the operation is over.
        int editStepOf (int step, float v)
        {
            switch (step)
            {
                case 0:
                    wrapper.value = v;
                    model.value = v;
                    return 1;
                default:
                    wrapper.ports.valueChanged (0);
                    model.reportWaits = true;
                    return -1;
            }
        }

        void edit (float v)
        {
            for (int step = 0; step >= 0;)
                step = editStepOf (step, v);
        }

        /*  A run's steps: the host's value judged, then the reports taken. Once the run has taken
            the schedule, and before it reads the value, the user's edits may take steps of theirs
            while `exploring` (the order chooses how many).
        */
        int runStepOf (int step, std::optional<float> input, bool exploring)
        {
            if (step == 0)
            {
                if (input.has_value())
                    judge (*input);

                return 1;
            }

            wrapper.ports.takeReports (
                true,
                [&] (size_t) {
                    model.reportWaits = false;

                    while (exploring)
                    {
                        const auto editAction = nextEditAction();

                        if (! editAction.has_value() || order.choose (2) == 0)
                            break;

                        takeEditStep (*editAction);
                    }

                    return wrapper.value.load();
                },
                [&] (size_t, const ParameterPorts::Report& report) {
                    if (! report.parameterValue)
                        return;

                    model.reported (report.plainValue);
                    host.heard.push_back (report.plainValue);
                    host.heardInRun.push_back (host.runsStarted - 1);
                    host.copy = report.plainValue;
                });

            return -1;
        }

        void run (std::optional<float> input)
        {
            ++host.runsStarted;

            for (int step = 0; step >= 0;)
                step = runStepOf (step, input, false);
        }

        void judge (float hostValue)
        {
            const auto expected = model.isEcho (hostValue);
            const auto actual = wrapper.isEcho (hostValue);

            if (! actual)
                host.copy = hostValue;

            EXPECT_EQ (actual, expected) << where ("the host's " + std::to_string (hostValue)
                                                   + (expected ? " is an echo" : " is its own"));
        }

        std::string where (const std::string& what) const
        {
            std::string choices;

            for (const auto c : order.choicesSoFar())
                choices += std::to_string (c);

            return describe (host.kind) + ", order " + choices + ": " + what;
        }

        vn::test::EveryOrder& order;
        size_t operations = 0, edits = 0;
        int editStep = -1;
        float editValue = 0.0f;
        Wrapper wrapper;
        Model model;
        Host host;
    };
} // namespace echoOrders

class HostEchoFilterOrders : public testing::TestWithParam<echoOrders::HostKind>
{};

TEST_P (HostEchoFilterOrders, EveryOrderOfEditsAndRunsEndsAsTheRulesSay)
{
    vn::test::EveryOrder order;
    const auto runs = order.forEach ([&] (vn::test::EveryOrder& o) {
        // The first failing order is enough to read; the rest would repeat it.
        if (HasFailure())
            return;

        echoOrders::Scenario (GetParam(), o).play();
    });

    RecordProperty ("orders", (int) runs);
    std::cout << runs << " orders of at most " << echoOrders::maxOperations << " operations\n";
}

INSTANTIATE_TEST_SUITE_P (Hosts,
                          HostEchoFilterOrders,
                          testing::Values (echoOrders::HostKind::writesBackAtOnce,
                                           echoOrders::HostKind::writesBackLate,
                                           echoOrders::HostKind::ownValues),
                          [] (const testing::TestParamInfo<echoOrders::HostKind>& kind) {
    switch (kind.param)
    {
        case echoOrders::HostKind::writesBackAtOnce:
            return "WritesBackAtOnce";
        case echoOrders::HostKind::writesBackLate:
            return "WritesBackLate";
        case echoOrders::HostKind::ownValues:
            return "NeverWritesBack";
    }
    return "";
});
} // namespace
