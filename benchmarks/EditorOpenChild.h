#pragma once

// The editor opened in a process of its own, started by the editorOpenInFreshProcess benchmark
// (see EditorBenchmarks.cpp): the first open of a process costs more than the later ones.

namespace vn::Zorch2::benchmarks
{
/** The number of opens the command line asks of a child process, 0 when it is no child. */
int editorOpenChildOpens (int argc, char** argv);

/** Opens and closes the editor the given number of times, printing one line per open to the
    standard output: wall, process CPU and message-thread CPU milliseconds. Returns the exit code.
*/
int runEditorOpenChild (int opens);
} // namespace vn::Zorch2::benchmarks
