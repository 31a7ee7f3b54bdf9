#pragma once

// What JUCE's Linux message loop and MessageManager offer the plug-in's threads: they are defined in
// JUCE's own sources (juce_linux_Messaging.cpp, juce_MessageManager.cpp), which call back into
// this folder only through the pointers registered with setBetweenMessagesCallbackOnSystemQueue
// and setInsidePluginCodeGatePredicate.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
void sleepUntilNextEventOnSystemQueue();
void wakeUpThreadSleepingOnSystemQueue();
void setBetweenMessagesCallbackOnSystemQueue (void (*callback)());

void setInsidePluginCodeGatePredicate (bool (*isInside)()) noexcept;
} // namespace juce
