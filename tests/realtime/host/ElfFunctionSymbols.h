#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vn::test
{

/** The functions an ELF file's symbol table names, at their addresses relative to where the file
    is loaded. The plug-in's own functions are hidden and the test host's are not exported, so
    dladdr, which reads only the exported symbols, cannot name them; this reads the full table
    (.symtab, or .dynsym in a stripped file).
*/
class ElfFunctionSymbols
{
public:
    ElfFunctionSymbols() = default;

    enum class Table
    {
        /** Every function's (.symtab, or .dynsym in a stripped file). */
        full,

        /** The functions the file exports (.dynsym). */
        exported
    };

    /** Reads the file's symbols; none when it cannot be read or has no such table. */
    explicit ElfFunctionSymbols (const juce::File& file, Table table = Table::full);

    struct Function
    {
        std::uintptr_t begin = 0, end = 0;
        std::uint32_t nameOffset = 0;
    };

    /** The function whose code holds the offset, or nullptr. */
    const Function* find (std::uintptr_t offset) const noexcept;

    /** The function's name, demangled. */
    juce::String nameOf (const Function& function) const;

    /** Every function (and every part the compiler split off one, such as its cold part) whose
        demangled name is the qualified name followed by its template or function arguments.
    */
    std::vector<Function> findNamed (const juce::String& qualifiedName) const;

    bool isEmpty() const noexcept { return functions.empty(); }

    /** Every function, in the order of their code. */
    const std::vector<Function>& getFunctions() const noexcept { return functions; }

private:
    // Kept as long as the watched libraries' store, a static that outlives JUCE's count of its
    // MemoryBlocks: a vector of the standard library's.
    std::vector<char> names;
    std::vector<Function> functions;
};

} // namespace vn::test
