// A shared library with nothing in it: what loading any library costs a process, the baseline of
// the idle probe's figures for the plug-in.
