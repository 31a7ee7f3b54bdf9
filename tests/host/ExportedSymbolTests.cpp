// What the built plug-in libraries offer the host process: only their format's entry points.
// Anything else exported (embedded data, the standard library's template instances) can bind to
// another plug-in's copy of the same name when a host loads both.

#include "DynamicSymbols.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>

using namespace vn::test;

namespace
{
struct PluginLibraries
{
    const char* format;
    const char* bundle;
    // The set's sorted order is what std::set_difference relies on in the test.
    std::set<std::string> entryPoints;
};

// Lets GoogleTest print the parameter as its format's name.
std::ostream& operator<< (std::ostream& stream, const PluginLibraries& libraries) { return stream << libraries.format; }

// Appends the demangled C++ name in brackets. A name that does not demangle comes back unchanged.
// __cxa_demangle allocates its result with malloc, so std::free has to release it.
std::string readable (const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> demangled {
        abi::__cxa_demangle (symbol.c_str(), nullptr, nullptr, &status), &std::free
    };
    return status == 0 && demangled != nullptr ? symbol + " (" + demangled.get() + ")" : symbol;
}

std::string listed (const std::set<std::string>& symbols)
{
    std::string text;
    for (const auto& symbol : symbols)
        text += "\n    " + readable (symbol);
    return text;
}

class ExportedSymbols : public testing::TestWithParam<PluginLibraries>
{};
} // namespace

TEST_P (ExportedSymbols, AreExactlyTheFormatsEntryPoints)
{
    const auto& libraries = GetParam();
    const auto files = juce::File (libraries.bundle).findChildFiles (juce::File::findFiles, true, "*.so");
    // Without this, a wrong path or an empty bundle would pass, as the loop would check nothing.
    ASSERT_FALSE (files.isEmpty()) << "no library in " << libraries.bundle;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        const auto symbols = readExportedDynamicSymbols (file);
        ASSERT_TRUE (symbols.error.isEmpty()) << symbols.error;

        // Compares both ways: if a VST3 library exported GetPluginFactory, ModuleEntry and f,
        // extra would hold f and missing would hold ModuleExit.
        std::set<std::string> extra, missing;
        std::set_difference (symbols.exported.begin(), symbols.exported.end(), libraries.entryPoints.begin(),
                             libraries.entryPoints.end(), std::inserter (extra, extra.end()));
        std::set_difference (libraries.entryPoints.begin(), libraries.entryPoints.end(), symbols.exported.begin(),
                             symbols.exported.end(), std::inserter (missing, missing.end()));

        // Expectations, not assertions, so one run reports both lists and goes on to the next
        // library.
        EXPECT_TRUE (missing.empty()) << "entry points not exported:" << listed (missing);
        EXPECT_TRUE (extra.empty()) << extra.size() << " symbols exported beside the entry points:" << listed (extra);
    }
}

// The last argument names each instance after its format, so a test ends in /VST3 or /LV2 instead
// of an index.
INSTANTIATE_TEST_SUITE_P (
    PluginLibraries,
    ExportedSymbols,
    testing::Values (PluginLibraries { "VST3", ZORCH2_VST3_PATH, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
                     PluginLibraries { "LV2", ZORCH2_LV2_PATH, { "lv2_descriptor", "lv2ui_descriptor" } }),
    [] (const testing::TestParamInfo<PluginLibraries>& library) { return std::string (library.param.format); });
