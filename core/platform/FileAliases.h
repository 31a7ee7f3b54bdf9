#pragma once

#include <juce_core/juce_core.h>

/** Following file-system indirections the way the file manager does.

    macOS: Finder aliases are resolved (without any user interface). Linux has no aliases;
    symbolic links stand in for them.
*/
namespace vn::pluginCore::platform
{

/** The file an alias (or, on Linux, a symbolic link) points to; any other file, a folder
    and an alias that cannot be resolved come back unchanged.
*/
juce::File resolveAliasPath (const juce::File& file);

/** The folder's path with every link resolved, so that two ways into one folder compare
    equal; the plain full path when it cannot be resolved.
*/
juce::String getCanonicalPath (const juce::File& file);

} // namespace vn::pluginCore::platform
