#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace vn::test
{

/** How many sessions each session-reload host opens one after another, how many instances each
    session holds, and how long it waits for an instance to do what it was asked.
*/
constexpr int reloadedSessions = 8;
constexpr int instancesPerSession = 4;
constexpr auto reloadDeadline = std::chrono::seconds (10);

/** Whether a session-reload host keeps an instance's editor open while its sessions come and go. */
struct EditorCase
{
    const char* name;
    bool editorOpen;
};

inline void PrintTo (const EditorCase& editorCase, std::ostream* stream) { *stream << editorCase.name; }

/** The parameters in a state the plug-in saved (JUCE's binary XML, found anywhere in the data):
    id and plain value of each; empty when there is none.
*/
juce::StringPairArray parametersInJuceState (const void* data, size_t size);

/** One line for each parameter of the saved state that the plug-in's state now holds otherwise. */
std::vector<std::string>
    stateDifferences (const juce::StringPairArray& saved, const juce::StringPairArray& now, const char* when);

/** What a session-reload host found over its sessions: how many sessions read back a value
    otherwise than saved, and the first such session's lines.
*/
class SessionReloadTally
{
public:
    void addSession (std::vector<std::string> found);

    int getSessionsWithADifference() const { return sessionsWithADifference; }

    /** The counts, with how many readings were the plug-in's state's, on one line. */
    std::string summary (const char* name, int sessions) const;
    /** The first session's differences, at most ten, one line each. */
    std::string firstDifferences() const;

    /** Marks the readings of the plug-in's own state among the lines (see stateDifferences). */
    static inline const std::string inTheStateMark = ", plug-in's state ";

private:
    int sessionsWithADifference = 0, differences = 0, inTheState = 0;
    std::vector<std::string> first;
};

} // namespace vn::test
