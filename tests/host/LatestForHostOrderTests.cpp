// Every order of what reaches LatestForHost (sizes the plug-in's messages ask for, a host's own
// call that asks for one at once and so withdraws the one pending, the owner's going) and of the
// turns of the message loop that deliver them, up to a stated number of operations, with the
// host's threads let in at each point where they can be: between two turns, and while a delivery
// is in the host, outside the gate. Each value the host takes is checked as it comes, and the end
// against what the host must hold. Over JUCE's message loop, on this thread, the message thread.
#include <gtest/gtest.h>

#include <host_boundary/LatestForHost.h>

#include "EveryOrder.h"

#include <array>
#include <iostream>
#include <optional>
#include <string>

namespace
{
namespace latestForHost
{
    using Latest = vn::hostBoundary::LatestForHost<int>;

    constexpr size_t maxOperations = 8;

    class Scenario
    {
    public:
        explicit Scenario (vn::test::EveryOrder& orderIn)
            : order (orderIn)
        {}

        ~Scenario()
        {
            const vn::hostBoundary::ScopedPluginCodeEntry entry;

            if (! gone)
                latest->ownerGone();
        }

        void play()
        {
            for (;;)
            {
                enum class Action
                {
                    post, // a message asks for a size
                    turn, // a turn of the message loop
                    hostsTurn, // a host's call, between two turns
                    end
                };

                std::array<Action, 4> options;
                size_t count = 0;

                if (operations < maxOperations && ! gone)
                {
                    options[count++] = Action::post;
                    options[count++] = Action::hostsTurn;

                    if (pending.has_value())
                        options[count++] = Action::turn;
                }

                // Ending while a value is on its way is what the turns after it do.
                if (count == 0 || ! pending.has_value())
                    options[count++] = Action::end;

                const auto action = options[order.choose (count)];
                ++operations;

                if (action == Action::end)
                    break;

                if (action == Action::post)
                    post();
                else if (action == Action::turn)
                    vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();
                else
                    hostCall (false);
            }

            // The loop serves what is left, the host's threads now quiet.
            operations = maxOperations;

            for (int turn = 0; turn < 4 && pending.has_value() && ! gone; ++turn)
                vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();

            if (! gone)
            {
                EXPECT_FALSE (pending.has_value()) << where ("the last value asked for never reached the host");
            }
        }

    private:
        void post()
        {
            const vn::hostBoundary::ScopedPluginCodeEntry entry;
            pending = ++values;
            latest->post (*pending);
        }

        // A host's call into the plug-in, inside the gate: one that asks for a size at once (its own
        // call has the current size), or the owner's release; or, while a value is in the host, a turn
        // of the plug-in's message loop that the host serves meanwhile, in which a message may ask for
        // another size.
        void hostCall (bool inTheHost)
        {
            enum class Call
            {
                none,
                withdraw,
                release,
                turn,
                post
            };

            if (gone || operations >= maxOperations)
                return;

            std::array<Call, 5> options;
            size_t count = 0;

            if (inTheHost)
                options[count++] = Call::none;

            options[count++] = Call::withdraw;
            options[count++] = Call::release;

            if (inTheHost)
            {
                options[count++] = Call::turn;
                options[count++] = Call::post;
            }

            const auto call = options[order.choose (count)];

            if (call == Call::none)
                return;

            if (inTheHost)
                ++operations;

            switch (call)
            {
                case Call::withdraw:
                {
                    const vn::hostBoundary::ScopedPluginCodeEntry entry;
                    latest->withdraw();
                    pending.reset();
                    break;
                }
                case Call::release:
                {
                    const vn::hostBoundary::ScopedPluginCodeEntry entry;
                    latest->ownerGone();
                    gone = true;
                    break;
                }
                case Call::turn:
                    vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();
                    break;
                case Call::post:
                    post();
                    break;
                case Call::none:
                    break;
            }
        }

        // The owner's side: asked inside the gate, the call made outside it.
        std::function<void()> prepare (int value)
        {
            EXPECT_FALSE (gone) << where ("the owner was asked after it went");
            EXPECT_TRUE (vn::hostBoundary::PluginCodeGate::get().isInsideOnThisThread())
                << where ("asked outside the gate");

            return [this, value] {
                EXPECT_FALSE (vn::hostBoundary::PluginCodeGate::get().isInsideOnThisThread())
                    << where ("the call was made inside the gate");
                EXPECT_FALSE (gone) << where ("a value reached the host after the owner went");
                EXPECT_FALSE (callInTheHost) << where ("two values in the host at once");
                EXPECT_EQ (pending, std::optional<int> (value)) << where (
                    "the host took " + std::to_string (value) + ", not the last value asked for and not withdrawn");
                pending.reset();
                callInTheHost = true;
                hostCall (true);
                callInTheHost = false;
            };
        }

        std::string where (const std::string& what) const
        {
            std::string choices;

            for (const auto c : order.choicesSoFar())
                choices += std::to_string (c) + " ";

            return "order " + choices + ": " + what;
        }

        vn::test::EveryOrder& order;
        std::optional<int> pending; // the last value asked for, not yet in the host nor withdrawn
        int values = 0;
        size_t operations = 0; // the plug-in's, the loop's and the host's, up to maxOperations
        bool gone = false, callInTheHost = false;
        const Latest::Ptr latest { new Latest ([this] (int value) { return prepare (value); }) };
    };
} // namespace latestForHost

TEST (LatestForHostOrders, EveryOrderOfValuesWithdrawalsReleasesAndTurnsSendsTheLastValueOnce)
{
    vn::test::EveryOrder order;

    while (vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate())
    {}

    const auto runs = order.forEach ([&] (vn::test::EveryOrder& o) {
        // The first failing order is enough to read; the rest would repeat it.
        if (! HasFailure())
            latestForHost::Scenario (o).play();
    });

    std::cout << runs << " orders of at most " << latestForHost::maxOperations << " operations\n";
}
} // namespace
