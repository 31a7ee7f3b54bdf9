#pragma once

namespace vn::hostBoundary
{
/** JUCE and the plug-in's message thread live from a VST3 module's first instance to its exit.

    Not from the module's entry: a host scanning its plug-ins loads each module and reads its
    factory, which needs neither, and the thread opens an X connection. Not until the last instance
    goes either: the message the thread is dispatching may be in a call into the host, and JUCE must
    live until it has come back. Hosts make instances on threads of their own, several at once.
*/
void startModuleLifetime();

/** The module's exit: ends JUCE, unless the message thread is in the host, for a message of an
    instance released meanwhile, where the host may wait for this call: the end is then left to
    that thread, and the library, whose code it runs, stays loaded.
*/
void endModuleLifetime();
} // namespace vn::hostBoundary
