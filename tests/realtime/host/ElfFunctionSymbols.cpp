/*
 * Reads a 64-bit ELF file into a table of function ranges sorted by address, then answers lookups
 * by offset and by qualified name. The constructor picks one symbol table, copies its string table
 * and keeps the defined functions; each refers to its mangled name by an offset into that copy, so
 * a Function is only meaningful with the object that produced it. Names are demangled on request.
 * A file that cannot be read or parsed leaves the object empty.
 */
#include "ElfFunctionSymbols.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>

namespace vn::test
{
namespace
{
    template <typename Value>
    bool readAt (const juce::MemoryBlock& data, std::uint64_t offset, Value& value)
    {
        // Subtracting only after the first test keeps a huge offset from the file from wrapping
        // round.
        if (offset > data.getSize() || data.getSize() - offset < sizeof (Value))
            return false;

        std::memcpy (&value, static_cast<const char*> (data.getData()) + offset, sizeof (Value));
        return true;
    }

    /** The section headers of a 64-bit ELF file, or none. */
    std::vector<Elf64_Shdr> sectionsOf (const juce::MemoryBlock& data)
    {
        Elf64_Ehdr header {};

        // The entry size must match, because the headers are read below in steps of sizeof
        // (Elf64_Shdr).
        if (! readAt (data, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
            return {};

        std::vector<Elf64_Shdr> sections (header.e_shnum);

        for (size_t i = 0; i < sections.size(); ++i)
            if (! readAt (data, header.e_shoff + i * sizeof (Elf64_Shdr), sections[i]))
                return {};

        return sections;
    }

    juce::String demangled (const char* name)
    {
        auto status = 0;

        if (auto* text = abi::__cxa_demangle (name, nullptr, nullptr, &status))
        {
            juce::String result (text);
            // The demangler returns a malloc'ed buffer that the caller owns; for a name it cannot
            // demangle it returns null, and the name is given back as it is.
            std::free (text);
            return result;
        }

        return name;
    }
} // namespace

ElfFunctionSymbols::ElfFunctionSymbols (const juce::File& file, Table tableToRead)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return;

    const auto sections = sectionsOf (data);
    const Elf64_Shdr* table = nullptr;

    // The full table is tried first, and .dynsym only when no usable one was found. The sh_link
    // test makes the later index into sections valid.
    for (const auto type : { SHT_SYMTAB, SHT_DYNSYM })
    {
        if (tableToRead == Table::exported && type != SHT_DYNSYM)
            continue;

        for (const auto& section : sections)
            if (section.sh_type == (Elf64_Word) type && section.sh_link < sections.size())
                table = &section;

        if (table != nullptr)
            break;
    }

    if (table == nullptr)
        return;

    const auto& strings = sections[table->sh_link];

    if (strings.sh_offset > data.getSize() || data.getSize() - strings.sh_offset < strings.sh_size)
        return;

    const auto* stringTable = static_cast<const char*> (data.getData()) + strings.sh_offset;
    names.assign (stringTable, stringTable + strings.sh_size);
    // Ends the last name even if the file's string table does not, so that reading any stored name
    // as a C string stops inside the copy.
    names.push_back (0);

    for (std::uint64_t offset = 0; offset + sizeof (Elf64_Sym) <= table->sh_size; offset += sizeof (Elf64_Sym))
    {
        Elf64_Sym symbol {};

        if (! readAt (data, table->sh_offset + offset, symbol))
            break;

        const auto type = ELF64_ST_TYPE (symbol.st_info);

        // Imported functions are undefined here and have no code in this file. A symbol of size 0
        // is given one byte: at 0x1000 it covers 0x1000 up to, but not including, 0x1001, so its
        // own address still finds it.
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF && symbol.st_value != 0
            && symbol.st_name < strings.sh_size)
            functions.push_back ({ (std::uintptr_t) symbol.st_value,
                                   (std::uintptr_t) (symbol.st_value + juce::jmax<Elf64_Xword> (symbol.st_size, 1)),
                                   symbol.st_name });
    }

    // The binary search in find needs this order.
    std::sort (functions.begin(), functions.end(),
               [] (const Function& a, const Function& b) { return a.begin < b.begin; });
}

const ElfFunctionSymbols::Function* ElfFunctionSymbols::find (std::uintptr_t offset) const noexcept
{
    // The first function that starts beyond the offset; the candidates are those just before it.
    // For 0x1050 with functions at 0x1000 and 0x2000, this is the one at 0x2000, and the loop
    // steps back to 0x1000.
    auto after =
        std::upper_bound (functions.begin(), functions.end(), offset,
                          [] (std::uintptr_t value, const Function& function) { return value < function.begin; });

    // Aliases share an address: any of them whose code holds the offset names it.
    while (after != functions.begin())
    {
        --after;

        if (offset < after->end)
            return &*after;

        if (after == functions.begin() || std::prev (after)->begin != after->begin)
            break;
    }

    return nullptr;
}

juce::String ElfFunctionSymbols::nameOf (const Function& function) const
{
    return demangled (names.data() + function.nameOffset);
}

std::vector<ElfFunctionSymbols::Function> ElfFunctionSymbols::findNamed (const juce::String& qualifiedName) const
{
    std::vector<Function> found;
    const auto identifier = qualifiedName.fromLastOccurrenceOf ("::", false, false);

    for (const auto& function : functions)
    {
        // The mangled name holds the function's own identifier as it is: only those are demangled.
        if (std::strstr (names.data() + function.nameOffset, identifier.toRawUTF8())
            == nullptr)
            continue;

        // A template function's name starts with its return type.
        const auto name = nameOf (function);
        // For "ns::run", "void ns::run<int>(int)" matches at 5, after a space, while
        // "other::ns::run()" matches at 7, after a colon, and is passed over.
        const auto at = name.indexOf (qualifiedName);

        if (at < 0 || (at > 0 && name[at - 1] != ' '))
            continue;

        const auto next = name[at + qualifiedName.length()];

        // Rejects longer identifiers that merely start the same, such as "ns::runAll(" for
        // "ns::run".
        if (next == '(' || next == '<')
            found.push_back (function);
    }

    return found;
}

} // namespace vn::test
