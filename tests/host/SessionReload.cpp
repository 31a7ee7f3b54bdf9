#include "SessionReload.h"

#include "CallLog.h"
#include "HangWatchdog.h"
#include "PollUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace vn::test
{

JuceStateParameters parametersInJuceState (const void* data, size_t size)
{
    JuceStateParameters found;
    const auto* begin = static_cast<const char*> (data);
    const char magic[] = { 'V', 'C', '2', '!' };
    const auto* start = size == 0 ? begin : std::search (begin, begin + size, magic, magic + 4);

    if (start + 8 > begin + size)
    {
        found.problem = size == 0 ? "the plug-in saved no state" : "the saved state holds no JUCE state";
        return found;
    }

    uint32_t length = 0;
    std::memcpy (&length, start + 4, 4);
    const auto available = (size_t) (begin + size - (start + 8));

    if (const auto xml =
            juce::parseXML (juce::String::fromUTF8 (start + 8, (int) std::min<size_t> (length, available))))
        if (const auto* parameters = xml->getChildByName ("PARAMS"))
            for (auto* child : parameters->getChildIterator())
                found.values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    if (found.values.size() == 0)
        found.problem = "the saved state holds no parameter";

    return found;
}

namespace
{
    /** Marks the readings of the plug-in's own state among a session's lines. */
    const std::string inTheStateMark = ", plug-in's state ";
} // namespace

std::vector<std::string>
    stateDifferences (const juce::StringPairArray& saved, const JuceStateParameters& now, const char* when)
{
    if (! now.problem.empty())
        return { std::string (when) + inTheStateMark + "unread: " + now.problem };

    std::vector<std::string> found;

    for (const auto& id : saved.getAllKeys())
        if (const auto want = saved[id].getDoubleValue();
            ! now.values.containsKey (id)
            || std::abs (now.values[id].getDoubleValue() - want) > 1.0e-4 * std::max (1.0, std::abs (want)))
            found.push_back ((juce::String (when) + ": " + id + " saved " + saved[id] + inTheStateMark + now.values[id])
                                 .toStdString());

    return found;
}

std::vector<std::string> unchangedFromAFreshInstance (const std::vector<juce::StringPairArray>& saved,
                                                      const JuceStateParameters& fresh)
{
    if (! fresh.problem.empty())
        return { "a fresh instance's state unread: " + fresh.problem };

    const auto isFresh = [&] (const juce::StringPairArray& state, const juce::String& id) {
        const auto value = state[id].getDoubleValue(), freshValue = fresh.values[id].getDoubleValue();
        return fresh.values.containsKey (id)
               && std::abs (value - freshValue) <= 1.0e-4 * std::max (1.0, std::abs (freshValue));
    };

    std::vector<std::string> found;

    for (size_t i = 0; i < saved.size(); ++i)
    {
        const auto ids = saved[i].getAllKeys();

        if (std::all_of (ids.begin(), ids.end(), [&] (const juce::String& id) { return isFresh (saved[i], id); }))
            found.push_back ("instance " + std::to_string (i) + " saved a fresh instance's value of every parameter");
    }

    if (! saved.empty())
        for (const auto& id : saved.front().getAllKeys())
            if (std::all_of (saved.begin(), saved.end(), [&] (const auto& state) { return isFresh (state, id); }))
                found.push_back ((id + " saved at a fresh instance's value " + fresh.values[id] + " in every instance")
                                     .toStdString());

    return found;
}

namespace
{
    /** What a session-reload host found over its sessions: how many sessions read back a value
        otherwise than saved, and the first such session's lines.
    */
    class SessionReloadTally
    {
    public:
        void addSession (std::vector<std::string> found)
        {
            sessionsWithADifference += found.empty() ? 0 : 1;
            differences += (int) found.size();
            inTheState += (int) std::count_if (found.begin(), found.end(), [] (const std::string& line) {
                return line.find (inTheStateMark) != std::string::npos;
            });

            if (first.empty())
                first = std::move (found);
        }

        int getSessionsWithADifference() const { return sessionsWithADifference; }

        /** The counts, with how many readings were the plug-in's state's, on one line. */
        std::string summary (const char* name, int sessions) const
        {
            return juce::String::formatted ("%s: %d of %d sessions read back a value otherwise than saved (%d "
                                            "readings, %d of them the plug-in's state's)",
                                            name, sessionsWithADifference, sessions, differences, inTheState)
                .toStdString();
        }

        /** The first session's differences, at most ten, one line each. */
        std::string firstDifferences() const { return lines (first, 10); }

        static std::string lines (const std::vector<std::string>& found, size_t most)
        {
            std::string shown;

            for (size_t i = 0; i < std::min (found.size(), most); ++i)
                shown += "\n  " + found[i];

            return shown;
        }

    private:
        int sessionsWithADifference = 0, differences = 0, inTheState = 0;
        std::vector<std::string> first;
    };

    void append (std::vector<std::string>& lines, std::vector<std::string> more)
    {
        for (auto& line : more)
            lines.push_back (std::move (line));
    }

    /** How many blocks an instance plays before its load, and again after the host heard it. */
    constexpr int blocksPlayed = 20;

    /** A session's instances, each closed as a step of its own when it goes. */
    class ReloadedSession
    {
    public:
        ReloadedSession (CallLog& stepsToUse, std::string nameToUse)
            : steps (stepsToUse),
              name (std::move (nameToUse))
        {}

        ~ReloadedSession()
        {
            // The first instance first: its editor goes before the others, as a host closes it. One
            // step each: in one step for all, the blocked time of their short waits would add up.
            for (size_t i = 0; i < instances.size(); ++i)
                steps.time (name + ", instance " + std::to_string (i) + ": closing it", [&] { instances[i].reset(); });
        }

        ReloadedSession (const ReloadedSession&) = delete;
        ReloadedSession& operator= (const ReloadedSession&) = delete;

        std::vector<std::unique_ptr<ReloadedInstance>> instances;

    private:
        CallLog& steps;
        const std::string name;
    };
} // namespace

void reloadSessions (const std::function<std::unique_ptr<SessionReloadHost>()>& makeHost, const EditorCase& editorCase)
{
    // Each step of the host's goes through this log, so that a step that never comes back (a
    // plug-in that waits for a thread that waits for it) is named instead of holding the run.
    CallLog steps;
    const HangWatchdog watchdog { [&steps] { return steps.getCallsUnderWay(); } };

    // One library for the whole run, as a host keeps it loaded from one session to the next.
    struct UnloadedAsAStep
    {
        CallLog& steps;
        std::unique_ptr<SessionReloadHost> host;

        ~UnloadedAsAStep()
        {
            steps.time ("unloading the plug-in's library", [this] { host.reset(); });
        }
    } loaded { steps, steps.time ("loading the plug-in's library", makeHost) };

    auto& host = *loaded.host;
    ASSERT_TRUE (host.getProblem().empty()) << host.getProblem();

    // The session as saved: each instance's state, made by instances of a first session.
    const auto unsaved = steps.time ("saving the first session", [&] { return host.saveASession(); });
    ASSERT_TRUE (unsaved.empty()) << "the first session was not saved whole:"
                                  << SessionReloadTally::lines (unsaved, unsaved.size());

    SessionReloadTally tally;
    std::chrono::steady_clock::duration longestWaitToHear {};

    for (int sessionNumber = 0; sessionNumber < reloadedSessions; ++sessionNumber)
    {
        const auto sessionName = "session " + std::to_string (sessionNumber);
        std::vector<std::string> found;

        {
            ReloadedSession session { steps, sessionName };
            auto& instances = session.instances;
            const auto step = [&] (size_t i, const char* what) {
                return sessionName + ", instance " + std::to_string (i) + ": " + what;
            };

            for (size_t i = 0; i < (size_t) instancesPerSession; ++i)
            {
                // The first instance's editor is open while the others are made and loaded.
                std::string problem;
                instances.push_back (steps.time (step (i, "making it"), [&] {
                    return host.makeInstance ((int) i, editorCase.editorOpen && i == 0, problem);
                }));
                ASSERT_NE (instances.back(), nullptr) << step (i, problem.c_str());

                auto& instance = *instances.back();

                // The engine plays the new instance for a moment before its state is loaded, each
                // block a step of its own (the blocks' paces would add up in one).
                for (int block = 0; block < blocksPlayed; ++block)
                    steps.during (step (i, "a block before its load"), [&] { instance.play (1); });
                append (found, steps.time (step (i, "loading its saved state"), [&] { return instance.load(); }));
                append (found, steps.time (step (i, "reading its state after the load"),
                                           [&] { return instance.differences ("after the load", false); }));
            }

            for (size_t i = 0; i < instances.size(); ++i)
            {
                auto& instance = *instances[i];
                // Each block played meanwhile a step of its own, not the whole wait: the blocked time
                // of the blocks' paces would add up in one.
                const auto waitStart = std::chrono::steady_clock::now();
                const auto heard =
                    pollUntil (steps.eachStep (step (i, "a block while waiting for the host to hear the load"),
                                               [&] { return instance.hostHasHeardTheLoad(); }),
                               reloadDeadline, [&] { instance.play (1); });
                longestWaitToHear = std::max (longestWaitToHear, std::chrono::steady_clock::now() - waitStart);

                if (! heard)
                    found.push_back (step (i, "the host did not hear the loaded values within ")
                                     + std::to_string (reloadDeadline.count()) + " s");

                for (int block = 0; block < blocksPlayed; ++block)
                    steps.during (step (i, "a block after its load"), [&] { instance.play (1); });
                append (found, steps.time (step (i, "reading it after playing"),
                                           [&] { return instance.differences ("after playing", true); }));
            }
        }

        tally.addSession (std::move (found));
    }

    std::printf ("%s; the longest wait for the host to hear a load took %.0f ms\n",
                 tally.summary (editorCase.name, reloadedSessions).c_str(),
                 std::chrono::duration<double, std::milli> (longestWaitToHear).count());
    EXPECT_EQ (tally.getSessionsWithADifference(), 0)
        << "sessions whose values did not stay as loaded; the first such:" << tally.firstDifferences();
}

} // namespace vn::test
