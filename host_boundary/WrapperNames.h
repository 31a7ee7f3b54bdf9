#pragma once

// The host boundary's names in namespace juce, where JUCE's plug-in wrappers look for them (their
// juce_LinuxMessageThread.h includes this header), and a stand-in gate entry on other systems.

// What an instance tells its host, and when, on every system; the mark of the thread that
// processes, which the gate lets by; and the filter of an LV2 host's echoes.
#include "HostEchoFilter.h"
#include "MessagesForHost.h"
#include "ProcessingThreadMark.h"

namespace juce
{
using vn::hostBoundary::EditForHost;
using vn::hostBoundary::HostEchoFilter;
using vn::hostBoundary::MessagesForHost;
using vn::hostBoundary::ProcessingThreadMark;
} // namespace juce

#if JUCE_LINUX || JUCE_BSD

// The plug-in's message thread, the gate at which its messages and the host's calls take turns,
// and the loop a host drives, with the declarations of JUCE's Linux message queue that the
// wrappers use beside them.
#include "HostDrivenEventLoop.h"
#include "JuceMessageLoopAndManager.h"
#include "LatestForHost.h"
#include "MessageThread.h"
#include "ModuleLifetime.h"
#include "PluginCodeGate.h"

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
} // namespace juce

#endif
