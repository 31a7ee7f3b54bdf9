// Every order of what reaches MessagesForHost (the plug-in's edits, restarts and dirty mark queued
// on the message thread, a host's state load and its release of the instance) and of the turns of
// the message loop that deliver them, up to a stated number of operations, with the host's
// threads let in at each point where they can be: between two turns, and while a delivery is in
// the host, outside the gate. The host, the instance and the order of their calls are a small
// model's: each call the host takes is checked as it comes, and the end against what the host and
// the instance must hold. Over JUCE's message loop, on this thread, the message thread.
#include <gtest/gtest.h>

#include <host_boundary/MessagesForHost.h>
#include <host_boundary/PluginCodeGate.h>

#include "EveryOrder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace
{
namespace forHost
{
    using vn::hostBoundary::EditForHost;
    using vn::hostBoundary::MessagesForHost;

    constexpr size_t maxOperations = 6;
    constexpr juce::int32 valuesChanged = 1 << 0, latencyChanged = 1 << 1;
    constexpr juce::uint32 parameterA = 1, parameterB = 2;

    bool sameEdit (const EditForHost& a, const EditForHost& b)
    {
        return a.kind == b.kind && a.id == b.id && a.value == b.value;
    }

    std::string describe (const EditForHost& e)
    {
        const auto kind = e.kind == EditForHost::Kind::begin ? "begin"
                          : e.kind == EditForHost::Kind::end ? "end"
                                                             : "perform";
        return std::string (kind) + " " + std::to_string (e.id) + " " + std::to_string (e.value);
    }

    /*  What the host and the instance must hold: the edits on their way in the order queued, none of
    them a value a load withdrew; the restart flags and the dirty mark posted and not withdrawn;
    each parameter's value in the instance (its controller) and in the host's copy.
*/
    struct Model
    {
        std::deque<EditForHost> editsOnTheirWay;
        juce::int32 restartFlags = 0;
        bool dirtyMark = false, gone = false;
        std::map<juce::uint32, double> instanceValues { { parameterA, 0.0 }, { parameterB, 0.0 } },
            hostCopy = instanceValues;
    };

    class Scenario : private MessagesForHost::Instance
    {
    public:
        explicit Scenario (vn::test::EveryOrder& orderIn)
            : order (orderIn)
        {}

        void play()
        {
            for (;;)
            {
                enum class Action
                {
                    gestureA, // a drag: begin, value and end, as one message queues them
                    valueB, // a value alone (an automated control)
                    restart, // a latency change and the dirty mark (a load's restart goes without it)
                    turn, // a turn of the message loop
                    hostsTurn, // a host's call, between two turns
                    end
                };

                std::array<Action, 6> options;
                size_t count = 0;

                if (operations < maxOperations && ! model.gone)
                    for (const auto a : { Action::gestureA, Action::valueB, Action::restart, Action::hostsTurn })
                        options[count++] = a;

                if (operations < maxOperations && anythingOnItsWay())
                    options[count++] = Action::turn;

                // Ending while something is on its way is what the turns after it do.
                if (count == 0 || ! anythingOnItsWay())
                    options[count++] = Action::end;

                const auto action = options[order.choose (count)];
                ++operations;

                switch (action)
                {
                    case Action::gestureA:
                    {
                        const vn::hostBoundary::ScopedPluginCodeEntry entry;
                        const auto v = nextValue();
                        queue ({ EditForHost::Kind::begin, parameterA });
                        setAndQueue (parameterA, v);
                        queue ({ EditForHost::Kind::end, parameterA });
                        break;
                    }
                    case Action::valueB:
                    {
                        const vn::hostBoundary::ScopedPluginCodeEntry entry;
                        setAndQueue (parameterB, nextValue());
                        break;
                    }
                    case Action::restart:
                    {
                        const vn::hostBoundary::ScopedPluginCodeEntry entry;
                        model.restartFlags |= latencyChanged;
                        model.dirtyMark = true;
                        messages->restartAsynchronously (latencyChanged | MessagesForHost::dirtyMark);
                        break;
                    }
                    case Action::turn:
                        vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();
                        break;
                    case Action::hostsTurn:
                        hostCall (false);
                        break;
                    case Action::end:
                        break;
                }

                if (action == Action::end)
                    break;
            }

            // The loop serves what is left, the host's threads now quiet.
            operations = maxOperations;

            for (int turn = 0; turn < 8 && anythingOnItsWay(); ++turn)
                vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();

            if (model.gone)
                return;

            EXPECT_TRUE (model.editsOnTheirWay.empty())
                << where ("an edit never reached the host: " + describe (model.editsOnTheirWay.front()));
            EXPECT_EQ (model.restartFlags, 0) << where ("a restart never reached the host");
            EXPECT_FALSE (model.dirtyMark) << where ("the dirty mark never reached the host");

            for (const auto& [id, value] : model.instanceValues)
                EXPECT_EQ (model.hostCopy[id], value)
                    << where ("the host and the instance disagree on " + std::to_string (id));
        }

        ~Scenario() override
        {
            const vn::hostBoundary::ScopedPluginCodeEntry entry;

            if (! model.gone)
                messages->instanceGone();
        }

    private:
        // A host's call into the plug-in, inside the gate: a state load, its release of the instance,
        // or a write of its own; or, while a call is in the host, a turn of the plug-in's message loop
        // that the host serves meanwhile (its UI thread's loop, run inside the callback).
        void hostCall (bool mayMakeNone)
        {
            enum class Call
            {
                none,
                load,
                write,
                release,
                turn
            };

            if (model.gone || operations >= maxOperations)
                return;

            // Orders that cannot end otherwise are left out: a write where no value of the plug-in's
            // is on its way, a release between two turns with nothing on its way.
            std::array<Call, 5> options;
            size_t count = 0;

            if (mayMakeNone)
                options[count++] = Call::none;

            options[count++] = Call::load;

            if (std::any_of (model.editsOnTheirWay.begin(), model.editsOnTheirWay.end(), [] (const EditForHost& e) {
                    return e.kind == EditForHost::Kind::perform && e.id == parameterA;
                }))
                options[count++] = Call::write;

            if (mayMakeNone || anythingOnItsWay())
                options[count++] = Call::release;

            if (mayMakeNone)
                options[count++] = Call::turn;

            const auto call = options[order.choose (count)];

            if (call == Call::none)
                return;

            if (mayMakeNone)
                ++operations;

            if (call == Call::turn)
            {
                vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();
                return;
            }

            const vn::hostBoundary::ScopedPluginCodeEntry entry;

            switch (call)
            {
                case Call::load:
                {
                    // The component's setState and the controller's setComponentState: withdraw, take the
                    // loaded values, and tell the host to read them when one changed or a value on its
                    // way was withdrawn. A host that syncs loads the same state twice: every second
                    // load of an order changes nothing.
                    const auto changes = ++loads % 2 == 1;
                    const auto performs = [] (const EditForHost& e) { return e.kind == EditForHost::Kind::perform; };
                    const auto withdrew =
                        (model.restartFlags & valuesChanged) != 0
                        || std::any_of (model.editsOnTheirWay.begin(), model.editsOnTheirWay.end(), performs);

                    messages->withdrawWhatALoadReplaces (valuesChanged);
                    model.restartFlags &= ~valuesChanged;
                    model.editsOnTheirWay.erase (
                        std::remove_if (model.editsOnTheirWay.begin(), model.editsOnTheirWay.end(), performs),
                        model.editsOnTheirWay.end());

                    if (changes)
                        for (auto& [id, value] : model.instanceValues)
                            value = nextValue();

                    if (changes || withdrew)
                        model.restartFlags |= valuesChanged;

                    messages->restartForLoadedValues (valuesChanged, changes);
                    break;
                }
                case Call::write:
                {
                    const auto v = nextValue();
                    model.instanceValues[parameterA] = model.hostCopy[parameterA] = v;
                    break;
                }
                case Call::release:
                    model.gone = true;
                    messages->instanceGone();
                    break;
                case Call::none:
                case Call::turn:
                    break;
            }
        }

        void queue (EditForHost edit)
        {
            model.editsOnTheirWay.push_back (edit);
            messages->send (edit);
        }

        // As the controller does: it takes the value, then queues it for the host.
        void setAndQueue (juce::uint32 id, double v)
        {
            model.instanceValues[id] = v;
            queue ({ EditForHost::Kind::perform, id, v });
        }

        double nextValue() { return (double) ++values / 100.0; }

        bool anythingOnItsWay() const
        {
            return ! model.gone && (! model.editsOnTheirWay.empty() || model.restartFlags != 0 || model.dirtyMark);
        }

        //==============================================================================
        // The instance's side: each call is made outside the gate, and in the host a host's thread may
        // come in.
        std::function<void()> prepareDirtyMark() override
        {
            touched ("its dirty mark asked for");
            return [this] {
                inTheHost ("setDirty", [this] {
                    EXPECT_TRUE (model.dirtyMark) << where ("a dirty mark not posted, or sent twice");
                    model.dirtyMark = false;
                });
            };
        }

        std::function<void()> prepareRestart (juce::int32 flags) override
        {
            touched ("a restart asked for");
            return [this, flags] {
                inTheHost ("restartComponent", [this, flags] {
                    EXPECT_EQ (flags & MessagesForHost::dirtyMark, 0) << where ("the dirty mark went with other flags");
                    EXPECT_NE (flags, 0) << where ("a restart of no flags");
                    EXPECT_EQ (flags & ~model.restartFlags, 0)
                        << where ("restart flags " + std::to_string (flags) + " not posted, withdrawn or sent before");
                    model.restartFlags &= ~flags;

                    // The host reads the instance's values.
                    if ((flags & valuesChanged) != 0)
                        model.hostCopy = model.instanceValues;
                });
            };
        }

        std::function<void()> prepareEdit (const EditForHost& edit) override
        {
            touched ("an edit asked for");
            return [this, edit] {
                inTheHost ("an edit", [this, edit] {
                    ASSERT_FALSE (model.editsOnTheirWay.empty())
                        << where ("an edit not queued, withdrawn or sent before: " + describe (edit));
                    EXPECT_TRUE (sameEdit (model.editsOnTheirWay.front(), edit)) << where (
                        "the host took " + describe (edit) + " before " + describe (model.editsOnTheirWay.front()));
                    model.editsOnTheirWay.pop_front();

                    if (edit.kind == EditForHost::Kind::perform)
                        model.hostCopy[edit.id] = edit.value;
                });
            };
        }

        void valueGoesToHost (const EditForHost& perform) override
        {
            touched ("a value going to the host");
            model.instanceValues[perform.id] = perform.value;
        }

        void touched (const std::string& what)
        {
            EXPECT_FALSE (model.gone) << where ("the released instance was touched: " + what);
            EXPECT_TRUE (vn::hostBoundary::PluginCodeGate::get().isInsideOnThisThread())
                << where (what + " outside the gate");
        }

        template <typename Takes>
        void inTheHost (const std::string& call, Takes&& takes)
        {
            EXPECT_FALSE (vn::hostBoundary::PluginCodeGate::get().isInsideOnThisThread())
                << where (call + " inside the gate");
            EXPECT_FALSE (model.gone) << where (call + " after the instance went");
            EXPECT_FALSE (callInTheHost) << where (call + " while another call was in the host");
            callInTheHost = true;
            takes();

            // Meanwhile a host's thread may go in.
            hostCall (true);
            callInTheHost = false;
        }

        std::string where (const std::string& what) const
        {
            std::string choices;

            for (const auto c : order.choicesSoFar())
                choices += std::to_string (c) + " ";

            return "order " + choices + ": " + what;
        }

        vn::test::EveryOrder& order;
        Model model;
        int values = 0, loads = 0;
        size_t operations = 0; // the plug-in's, the loop's and the host's, up to maxOperations
        bool callInTheHost = false;
        const MessagesForHost::Ptr messages { new MessagesForHost (*this) };
    };
} // namespace forHost

TEST (MessagesForHostOrders, EveryOrderOfQueuesLoadsReleasesAndTurnsReachesTheHostAsQueued)
{
    vn::test::EveryOrder order;

    // Nothing of JUCE's own left for the turns.
    while (vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate())
    {}

    const auto runs = order.forEach ([&] (vn::test::EveryOrder& o) {
        // The first failing order is enough to read; the rest would repeat it.
        if (! HasFailure())
            forHost::Scenario (o).play();
    });

    std::cout << runs << " orders of at most " << forHost::maxOperations << " operations\n";
}
} // namespace
