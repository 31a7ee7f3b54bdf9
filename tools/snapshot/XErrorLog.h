#pragma once

#include <optional>

/** Xlib hands the errors of every connection in a process to one handler, and its default one
    ends the process. JUCE installs a handler of its own only in a standalone application, so a
    program that hosts windows (this tool, the GUI tests) needs one: a window can vanish between
    two of JUCE's requests about it, as when the keyboard focus sits on a window that closes.

    The handler is installed when the program starts. It notes each error, says so on stderr,
    and lets the failed request return its failure, which JUCE's code checks.
*/
namespace XErrorLog
{
struct Error
{
    int code = 0; // BadWindow, BadMatch, ...
    int request = 0; // the failed request's major opcode
};

/** How many errors the process's connections have had. */
int count();

/** The latest one. */
std::optional<Error> last();
} // namespace XErrorLog
