#pragma once

// The editor opened in a process of its own, started by the editorOpenInFreshProcess benchmark
// (see EditorBenchmarks.cpp): the first open of a process costs more than the later ones.

namespace vn::Zorch2::benchmarks
{
/** What the command line asks of a child process. */
struct EditorOpenChildRequest
{
    /** 0 when the process is no child. */
    int opens = 0;
    /** An empty window of the editor's size instead of the editor: the baseline, what any
        window costs its process. */
    bool emptyWindow = false;
};

EditorOpenChildRequest editorOpenChildRequest (int argc, char** argv);

/** Opens and closes the editor (or the empty window) the asked number of times, printing one
    line per open to the standard output: wall, process CPU and message-thread CPU milliseconds.
    Returns the exit code.
*/
int runEditorOpenChild (const EditorOpenChildRequest& request);
} // namespace vn::Zorch2::benchmarks
