#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <string>

namespace vn::test
{

/** The symbols a shared library offers other modules, read from its ELF dynamic symbol table:
    every defined, non-local, non-hidden entry, by name. An entry of a default version is named
    as a plain dlsym() finds it; one of a non-default version as "name@version", which a plain
    name never binds to. Imports (undefined entries) and the entries that only name a version
    node are left out.
*/
struct DynamicSymbols
{
    std::set<std::string> exported;
    juce::String error; ///< Why the file could not be read; empty when it was.
};

DynamicSymbols readExportedDynamicSymbols (const juce::File& library);

} // namespace vn::test
