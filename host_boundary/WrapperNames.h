#pragma once

// The host boundary's names in namespace juce, where JUCE's plug-in wrappers look for them (their
// juce_LinuxMessageThread.h includes this header), stand-ins on other systems for the gate's entry
// and the VST3 view's resizes, and what a call that makes or deletes an instance holds.

// What an instance tells its host, and when, on every system; the mark of the thread that
// processes, which the gate lets by; and what a VST3 state load tells the host.
#include "MessagesForHost.h"
#include "ProcessingThreadMark.h"
#include "StateLoadForHost.h"

namespace juce
{
using vn::hostBoundary::EditForHost;
using vn::hostBoundary::MessagesForHost;
using vn::hostBoundary::ProcessingThreadMark;
using vn::hostBoundary::StateLoadForHost;
} // namespace juce

#if JUCE_LINUX || JUCE_BSD

// The plug-in's message thread, the gate at which its messages and the host's calls take turns,
// the loop a host drives, and the VST3 view's resizes, with the declarations of JUCE's Linux
// message queue that the wrappers use beside them.
#include "HostDrivenEventLoop.h"
#include "JuceMessageLoopAndManager.h"
#include "LatestForHost.h"
#include "MessageThread.h"
#include "ModuleLifetime.h"
#include "PluginCodeGate.h"
#include "ViewResizesForHost.h"

namespace juce
{
using vn::hostBoundary::dispatchEventInsidePluginCodeGate;
using vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate;
using vn::hostBoundary::endModuleLifetime;
using vn::hostBoundary::HostDrivenEventLoop;
using vn::hostBoundary::LatestForHost;
using vn::hostBoundary::MessageThread;
using vn::hostBoundary::PluginCodeGate;
using vn::hostBoundary::ScopedCallIntoHost;
using vn::hostBoundary::ScopedPluginCodeEntry;
using vn::hostBoundary::startModuleLifetime;
using vn::hostBoundary::ViewResizesForHost;
} // namespace juce

#else

namespace juce
{
// The plug-in's code takes turns with the host's threads on Linux alone, where it runs a message
// thread of its own.
struct ScopedPluginCodeEntry
{
    ScopedPluginCodeEntry() = default;
    explicit ScopedPluginCodeEntry (const ProcessingThreadMark*) {}
};

// Elsewhere a VST3 view resizes the host's frame at once, from the message thread.
template <typename View, typename Frame, template <typename> typename FramePtr, typename Rect>
struct ViewResizesForHost
{
    struct Removal
    {
        ~Removal() {}
    };

    template <typename FrameOf>
    ViewResizesForHost (View*, FrameOf) {}

    void viewGone() {}
    Removal viewRemoved() { return {}; }
    bool postFromAMessage (Rect) { return false; }
};
} // namespace juce

#endif

namespace juce
{
/*  Held across a host's call that makes or deletes an instance. JUCE and, on Linux, its message
    thread come first, so that the gate, entered inside them, keeps that thread out while the
    processor's timers start or stop; they end last, so that the last instance stops them only
    once this thread is out again.
*/
struct ScopedInstanceCreationOrDeletion
{
    const ScopedJuceInitialiser_GUI juceInitialiser;
   #if JUCE_LINUX || JUCE_BSD
    const SharedResourcePointer<MessageThread> messageThread;
   #endif
    const ScopedPluginCodeEntry entry;
};
} // namespace juce
