#include "MessagesForHost.h"

#if JUCE_LINUX || JUCE_BSD
# include "PluginCodeGate.h"
#endif

#include <algorithm>

namespace vn::hostBoundary
{
// Where the plug-in's code takes turns at a gate (Linux), the instance is read only inside it.
static void assertInsideTheGateWhereThereIsOne()
{
#if JUCE_LINUX || JUCE_BSD
    assertInsideTheGate();
#endif
}

void MessagesForHost::instanceGone()
{
    assertInsideTheGateWhereThereIsOne();
    calls.ownerGone();
    instance = nullptr;
    restarts.cancelPendingUpdate();
    edits.cancelPendingUpdate();
    pendingEdits.clear();
}

void MessagesForHost::restartAtOnceOnTheMessageThread (juce::int32 flags)
{
    if (flags == 0)
        return;

    restartFlags.fetch_or (flags);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        restarts.handleAsyncUpdate();
    else
        restarts.triggerAsyncUpdate();
}

void MessagesForHost::restartAsynchronously (juce::int32 flags)
{
    if (flags == 0)
        return;

    restartFlags.fetch_or (flags);
    restarts.triggerAsyncUpdate();
}

void MessagesForHost::send (EditForHost edit)
{
#if JUCE_LINUX || JUCE_BSD
    // Made inside a parameter's listener lock, which a host thread let in while this thread is in
    // the host may need: sent from a message of its own, in order with the others.
    pendingEdits.push_back (edit);
    edits.triggerAsyncUpdate();
#else
    if (instance != nullptr)
        callHost (instance->prepareEdit (edit));
#endif
}

void MessagesForHost::withdrawWhatALoadReplaces (juce::int32 valuesFlag)
{
    assertInsideTheGateWhereThereIsOne();
    valuesWithdrawn = valuesWithdrawn || (restartFlags.fetch_and (~valuesFlag) & valuesFlag) != 0;

    const auto firstWithdrawn = std::remove_if (pendingEdits.begin(), pendingEdits.end(), [] (const EditForHost& edit) {
        return edit.kind == EditForHost::Kind::perform;
    });
    valuesWithdrawn = valuesWithdrawn || firstWithdrawn != pendingEdits.end();
    pendingEdits.erase (firstWithdrawn, pendingEdits.end());
}

void MessagesForHost::restartForLoadedValues (juce::int32 valuesFlag, bool anyValueChanged)
{
    assertInsideTheGateWhereThereIsOne();

    // Settled by this load, whichever way it goes.
    const auto withdrawn = std::exchange (valuesWithdrawn, false);

    if (anyValueChanged || withdrawn)
        restartAsynchronously (valuesFlag);
}

bool MessagesForHost::mayCallTheHost() const
{
    assertInsideTheGateWhereThereIsOne();
    return calls.mayCall();
}

void MessagesForHost::postWhatIsLeft()
{
    if (! calls.postsWhatIsLeft())
        return;

    if (restartFlags.load() != 0)
        restarts.triggerAsyncUpdate();

    if (! pendingEdits.empty())
        edits.triggerAsyncUpdate();
}

void MessagesForHost::deliverRestart()
{
    const Ptr keepAlive { this };

    if (! mayCallTheHost())
        return postWhatIsLeft();

    // The dirty mark goes first and alone: the other flags stay where a state load let in while it
    // is in the host withdraws them (callHost posts what is left when it is back).
    if ((restartFlags.fetch_and (~dirtyMark) & dirtyMark) != 0)
    {
        callHost (instance->prepareDirtyMark());

        if (! mayCallTheHost())
            return postWhatIsLeft();
    }

    if (const auto flags = restartFlags.exchange (0); flags != 0)
        callHost (instance->prepareRestart (flags));
}

/*  One at a time: a host thread let in while this one is in the host may withdraw the rest (a state
    load) or destroy the instance.
*/
void MessagesForHost::deliverEdits()
{
    const Ptr keepAlive { this };

    while (mayCallTheHost() && ! pendingEdits.empty())
    {
        const auto edit = pendingEdits.front();
        pendingEdits.erase (pendingEdits.begin());

        if (edit.kind == EditForHost::Kind::perform
            && std::none_of (pendingEdits.begin(), pendingEdits.end(), [&] (const EditForHost& later) {
                   return later.kind == EditForHost::Kind::perform && later.id == edit.id;
               }))
            instance->valueGoesToHost (edit);

        // A host without a handler takes none of them.
        if (! callHost (instance->prepareEdit (edit)))
            pendingEdits.clear();
    }

    postWhatIsLeft();
}

/*  False when there was no call to make. What came meanwhile waited for it (mayCallTheHost), and
    is posted again now that it is back.
*/
bool MessagesForHost::callHost (const std::function<void()>& call)
{
    if (! calls.make (call))
        return false;

    postWhatIsLeft();
    return true;
}
} // namespace vn::hostBoundary
