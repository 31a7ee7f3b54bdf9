// What the LV2 wrapper takes from a host's control ports and tells it through the UI: each case a
// run of what happens to one parameter, in order, with what the plug-in must take and what the UI
// must tell the host.
#include <host_boundary/ParameterPorts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using vn::hostBoundary::ParameterPorts;

constexpr float declaredDefault = 10.0f;

struct PortStep
{
    enum class Kind
    {
        hostSets,       // the host sets the port to `value` and a block runs: `taken` says whether the plug-in takes it
        block,          // a block runs with the port as it is (the host set it to what the UI told it)
        stateRestored,  // the host restores a state
        gestureBegins,  // the user grabs the control
        gestureEnds,    // and lets go
        blockAsTheGestureEnds, // a block, in whose reports the gesture ends after its flags were taken
        edited,         // the plug-in's value becomes `value` (reported at the next block)
        uiOpens,
        uiCloses,       // the UI tells the host what `told` holds as it goes
        uiIdles         // the UI tells the host what `told` holds
    } kind;
    float value = 0.0f;
    bool taken = false;
    std::string told = {};
};

PortStep hostSets (float value, bool taken) { return { PortStep::Kind::hostSets, value, taken }; }
PortStep step (PortStep::Kind kind, float value = 0.0f) { return { kind, value }; }
PortStep uiIdles (std::string told) { return { PortStep::Kind::uiIdles, 0.0f, false, std::move (told) }; }
PortStep uiCloses (std::string told) { return { PortStep::Kind::uiCloses, 0.0f, false, std::move (told) }; }
const PortStep aBlock { PortStep::Kind::block };

struct PortCase
{
    const char* name;
    std::vector<PortStep> steps;
};

std::ostream& operator<< (std::ostream& stream, const PortCase& test) { return stream << test.name; }

/** One parameter's port, the plug-in's value, the reports of a block and the UI's idle call. */
class OnePort
{
public:
    /** The host sets the port, then a block runs: what the plug-in took. */
    bool hostSets (float value)
    {
        port = value;
        return runBlock();
    }

    /** A block: the plug-in takes the host's values, then the changes to report, as the wrapper
        does with no atom output; `meanwhile` happens on another thread while the reports are
        taken, once the parameter's flags have been, as it reads the value to report.
    */
    bool runBlock (const std::function<void()>& meanwhile = {})
    {
        auto taken = false;
        auto pending = meanwhile;
        ports.takeHostValues (values, [&] (size_t, float plain) {
            pluginValue = plain;
            taken = true;
        });
        ports.takeReports (false,
                           [&] (size_t) {
                               if (pending)
                                   std::exchange (pending, nullptr)();
                               return pluginValue;
                           },
                           [] (size_t, const ParameterPorts::Report&) { ADD_FAILURE() << "a report for an output that is not there"; });
        return taken;
    }

    void edited (float value)
    {
        pluginValue = value;
        ports.valueChanged (0);
    }

    void gesture (bool begins)
    {
        if (begins)
            ports.gestureBegan (0);
        else
            ports.gestureEnded (0);
    }

    /** What the UI tells the host: "touch", "write V" and "release", in order. */
    std::string idle()
    {
        std::string told;
        ports.forEachReport ([&] (size_t, bool grabbed) { told += grabbed ? "touch " : "release "; },
                             [&] (size_t, float value) {
                                 told += "write " + std::to_string ((int) value) + " ";
                                 port = value; // the host sets its port to what it is told
                             });
        return told;
    }

    ParameterPorts ports { { declaredDefault } };
    float port = declaredDefault, pluginValue = 0.0f;
    const float* values[1] { &port };
};

class ParameterPortRuns : public testing::TestWithParam<PortCase>
{
};

TEST_P (ParameterPortRuns, TakeAndTellWhatTheyMust)
{
    OnePort p;
    auto stepNumber = 0;

    for (const auto& s : GetParam().steps)
    {
        ++stepNumber;

        switch (s.kind)
        {
            case PortStep::Kind::hostSets:
                EXPECT_EQ (p.hostSets (s.value), s.taken) << "step " << stepNumber << ": the host sets " << s.value;
                break;
            case PortStep::Kind::block:
                p.runBlock();
                break;
            case PortStep::Kind::blockAsTheGestureEnds:
                p.runBlock ([&] { p.gesture (false); });
                break;
            case PortStep::Kind::stateRestored:
                p.ports.stateRestored();
                break;
            case PortStep::Kind::gestureBegins:
            case PortStep::Kind::gestureEnds:
                p.gesture (s.kind == PortStep::Kind::gestureBegins);
                break;
            case PortStep::Kind::edited:
                p.edited (s.value);
                break;
            case PortStep::Kind::uiOpens:
                p.ports.uiOpened();
                break;
            case PortStep::Kind::uiCloses:
            {
                std::string told;
                p.ports.endGestures ([&] (size_t, bool grabbed) { told += grabbed ? "touch " : "release "; });
                p.ports.uiClosed();
                EXPECT_EQ (told, s.told) << "step " << stepNumber;
                break;
            }
            case PortStep::Kind::uiIdles:
                EXPECT_EQ (p.idle(), s.told) << "step " << stepNumber;
                break;
        }
    }
}

using K = PortStep::Kind;

INSTANTIATE_TEST_SUITE_P (
    Lv2,
    ParameterPortRuns,
    testing::Values (
        // The host's values.
        PortCase { "APortAtItsDeclaredDefaultIsNotTakenAtTheFirstBlock", { hostSets (declaredDefault, false) } },
        PortCase { "APortSetBeforeTheFirstBlockIsTaken", { hostSets (42.0f, true) } },
        PortCase { "APortThatStaysIsTakenOnce", { hostSets (42.0f, true), hostSets (42.0f, false), hostSets (42.0f, false) } },
        PortCase { "EachChangeIsTaken", { hostSets (42.0f, true), hostSets (43.0f, true), hostSets (42.0f, true) } },
        PortCase { "ANumberThatIsNoneIsNotTaken", { hostSets (42.0f, true), hostSets (std::nanf (""), false), hostSets (42.0f, false) } },
        PortCase { "AfterARestoreThePortsNextValueIsTheHostsStoredOne",
                   { hostSets (42.0f, true), step (K::stateRestored), hostSets (43.0f, false), hostSets (44.0f, true) } },
        PortCase { "AfterARestoreAPortThatStaysIsNotTaken",
                   { hostSets (42.0f, true), step (K::stateRestored), hostSets (42.0f, false), hostSets (42.0f, false) } },

        PortCase { "APluginChangeIsNotUndoneByAPortThatStays",
                   { hostSets (42.0f, true), step (K::edited, 77.0f), aBlock, hostSets (42.0f, false) } },

        // What the UI tells the host.
        PortCase { "NothingWithoutAUi", { step (K::edited, 5.0f), aBlock, step (K::uiOpens), uiIdles ("") } },
        PortCase { "AUiThatOpensTellsEveryValue", { step (K::edited, 5.0f), aBlock, step (K::uiOpens), aBlock, uiIdles ("write 5 ") } },
        PortCase { "AnEditIsWrittenOnce",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::edited, 7.0f), aBlock, uiIdles ("write 7 "),
                     aBlock, uiIdles ("") } },
        PortCase { "AGestureIsTouchedAroundItsValues",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::gestureBegins), step (K::edited, 7.0f), aBlock,
                     uiIdles ("touch write 7 "), step (K::edited, 8.0f), aBlock, uiIdles ("write 8 "), step (K::gestureEnds),
                     aBlock, uiIdles ("release ") } },
        PortCase { "AGestureBetweenTwoIdleCallsIsTouchedAndReleased",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::gestureBegins), step (K::edited, 7.0f), aBlock,
                     step (K::gestureEnds), aBlock, uiIdles ("touch write 7 release ") } },
        // The user lets go while a block takes its reports, after it took the flags: the report
        // tells the gesture over all the same, and the end's own flag, taken by the next block,
        // makes a gesture without a value.
        PortCase { "AGestureThatEndsWhileABlockTakesItsReportsIsReleased",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::gestureBegins), step (K::edited, 7.0f),
                     step (K::blockAsTheGestureEnds), uiIdles ("touch write 7 release "), aBlock, uiIdles ("touch release "),
                     aBlock, uiIdles ("") } },
        PortCase { "AGestureWithoutAValueIsTouchedAndReleased",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::gestureBegins), step (K::gestureEnds), aBlock,
                     uiIdles ("touch release ") } },
        // A UI that opens again tells the gesture's end as one of its own.
        PortCase { "AGestureUnderWayWhenTheUiClosesIsReleasedThen",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::gestureBegins), step (K::edited, 7.0f), aBlock,
                     uiIdles ("touch write 7 "), uiCloses ("release "), step (K::uiOpens), step (K::gestureEnds), aBlock,
                     uiIdles ("touch write 7 release ") } },
        // The UI's write comes back from the host a block later, when the user may have moved on.
        PortCase { "AnEchoOfTheUisWriteIsNotTakenWhileANewerEditWaits",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::edited, 7.0f), aBlock, uiIdles ("write 7 "),
                     step (K::edited, 9.0f), hostSets (7.0f, false) } },
        PortCase { "AHostsOwnValueIsTakenAfterTheEchoes",
                   { step (K::uiOpens), aBlock, uiIdles ("write 0 "), step (K::edited, 7.0f), aBlock, uiIdles ("write 7 "),
                     aBlock, hostSets (3.0f, true) } }),
    [] (const testing::TestParamInfo<PortCase>& test) { return std::string (test.param.name); });
} // namespace
