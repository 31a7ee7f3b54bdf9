#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vn::test
{

/** How many sessions each session-reload host opens one after another, how many instances each
    session holds, and how long it waits for the host to hear a load: ten times the longest wait
    seen with stress-ng loading every core, in the sanitizer build (the LV2's, 1.07 s; the
    optimised build's, 66 ms), rounded up. The test prints its longest.
*/
constexpr int reloadedSessions = 8;
constexpr int instancesPerSession = 4;
constexpr auto reloadDeadline = std::chrono::seconds (11);

/** Whether a session-reload host keeps an instance's editor open while its sessions come and go. */
struct EditorCase
{
    const char* name;
    bool editorOpen;
};

inline void PrintTo (const EditorCase& editorCase, std::ostream* stream) { *stream << editorCase.name; }

/** The parameters of a state the plug-in saved (JUCE's binary XML, found anywhere in the data):
    id and plain value of each. A state that holds none says why in `problem`.
*/
struct JuceStateParameters
{
    juce::StringPairArray values;
    std::string problem;
};

JuceStateParameters parametersInJuceState (const void* data, size_t size);

/** One line for each parameter of the saved state that the plug-in's state now holds otherwise,
    or one naming why the plug-in's state holds none.
*/
std::vector<std::string>
    stateDifferences (const juce::StringPairArray& saved, const JuceStateParameters& now, const char* when);

/** What keeps the saved states from showing whether a load restores them, one line each: an
    instance whose saved state holds a fresh instance's value for every parameter, and a
    parameter that every saved state holds at a fresh instance's value. A load that restored
    nothing would read those back as saved.
*/
std::vector<std::string> unchangedFromAFreshInstance (const std::vector<juce::StringPairArray>& saved,
                                                      const JuceStateParameters& fresh);

/** An instance of a reopened session, in either format, with the host's side of it. */
class ReloadedInstance
{
public:
    virtual ~ReloadedInstance() = default;

    /** Blocks at a device's pace, each with the changes the host has for the plug-in; the host's
        UI thread serves the open editor between them.
    */
    virtual void play (int blocks) = 0;

    /** Loads the instance's saved state as the host does; what went wrong, one line each. */
    virtual std::vector<std::string> load() = 0;

    /** Whether the host has taken in the values the last load brought (what the format sends it
        after a load), so that its copy counts.
    */
    virtual bool hostHasHeardTheLoad() = 0;

    /** What reads back otherwise than the saved state holds it, one line each. The host's copy
        and the latency count once blocks have run and the host has heard the load.
    */
    virtual std::vector<std::string> differences (const char* when, bool afterPlaying) = 0;
};

/** One format's session-reload host, with the plug-in's library loaded for its lifetime. */
class SessionReloadHost
{
public:
    virtual ~SessionReloadHost() = default;

    /** What keeps the host from hosting the plug-in; empty when nothing. */
    virtual std::string getProblem() const = 0;

    /** Makes the first session, instancesPerSession instances with values of their own, saves
        each instance's state, which later sessions load, and closes it. What went wrong, one line
        each: a state that fails to save, or that lacks a parameter, leaves nothing to compare.
    */
    virtual std::vector<std::string> saveASession() = 0;

    /** A new instance that is to load the saved state of the first session's instance `index`,
        with its editor open when asked; nullptr, with the problem, when it cannot be made.
    */
    virtual std::unique_ptr<ReloadedInstance> makeInstance (int index, bool withEditor, std::string& problem) = 0;
};

/** Reopens a saved session reloadedSessions times, as Ardour does, with the plug-in's library
    loaded throughout (the host that `makeHost` makes): each session makes its instances, the
    first one's editor open when asked, plays each a moment, loads its saved state and plays on.
    After each load every parameter must read back as saved in the plug-in's state, and after
    blocks have run (once the host has heard the load, waited for with a deadline of seconds) in
    the host's copy too. A step that has not come back after HangWatchdog's limit ends the test,
    naming it.
*/
void reloadSessions (const std::function<std::unique_ptr<SessionReloadHost>()>& makeHost, const EditorCase& editorCase);

} // namespace vn::test
