/*
 * Maps a shared library into memory and collects the names its dynamic symbol table defines for
 * other modules. The section headers lead to the symbol table, whose link field gives its string
 * table; the version sections are optional and only change how a name is written. Every structure
 * and string is fetched through a bounds-checked view that yields nullopt outside the mapping, and
 * the caller turns that into an error text and an early return.
 */
#include "DynamicSymbols.h"

#include <elf.h>

#include <cstring>
#include <map>
#include <optional>

namespace vn::test
{
namespace
{
    /** Bounds-checked views into the mapped file: a damaged or truncated file gives an error, not a crash. */
    class ElfImage
    {
    public:
        ElfImage (const void* data, size_t length)
            : bytes (static_cast<const char*> (data)),
              size (length)
        {}

        // Copies a T out of the file, since the offset may not be aligned for it. The order of the
        // tests matters: once offset is known not to exceed size, size - offset cannot wrap. With
        // 100 bytes mapped, a 24-byte Elf64_Sym can be read at offset 76 but not at 77.
        template <typename T>
        std::optional<T> read (uint64_t offset) const
        {
            if (offset > size || sizeof (T) > size - offset)
                return std::nullopt;

            T value;
            std::memcpy (&value, bytes + offset, sizeof (T));
            return value;
        }

        std::optional<std::string> string (uint64_t tableOffset, uint64_t tableSize, uint64_t index) const
        {
            // The whole table has to lie inside the file, not just the index: with 1000 bytes
            // mapped, a table at 900 may be 100 bytes long but not 101.
            if (index >= tableSize || tableOffset > size || tableSize > size - tableOffset)
                return std::nullopt;

            const auto* start = bytes + tableOffset + index;
            // The search for the terminator stops at the table's end, so a last string without one
            // gives nullopt instead of running on into other data.
            const auto* end = static_cast<const char*> (std::memchr (start, 0, (size_t) (tableSize - index)));
            if (end == nullptr)
                return std::nullopt;

            return std::string (start, end);
        }

    private:
        // Not owned: the mapping has to outlive the view.
        const char* bytes;
        size_t size;
    };

    /** Names of the version definitions (.gnu.version_d), by version index. */
    std::optional<std::map<uint16_t, std::string>>
        readVersionNames (const ElfImage& image, const Elf64_Shdr& verdef, const Elf64_Shdr& strings)
    {
        std::map<uint16_t, std::string> names;
        auto offset = verdef.sh_offset;

        // The definitions form a chain of relative offsets. sh_info limits the number of steps,
        // and a vd_next of 0 ends the chain sooner.
        for (uint64_t i = 0; i < verdef.sh_info; ++i)
        {
            const auto definition = image.read<Elf64_Verdef> (offset);
            if (! definition)
                return std::nullopt;

            if (definition->vd_cnt > 0)
            {
                // The first auxiliary entry holds the version's own name; further ones name the
                // versions it inherits from and are not needed. vd_aux counts from the start of
                // this definition.
                const auto aux = image.read<Elf64_Verdaux> (offset + definition->vd_aux);
                const auto name = aux ? image.string (strings.sh_offset, strings.sh_size, aux->vda_name) : std::nullopt;
                if (! name)
                    return std::nullopt;

                names[definition->vd_ndx] = *name;
            }

            if (definition->vd_next == 0)
                break;

            offset += definition->vd_next;
        }

        return names;
    }
} // namespace

// Check error before using exported: a failure halfway through the symbols leaves the names
// gathered so far in the set.
DynamicSymbols readExportedDynamicSymbols (const juce::File& library)
{
    DynamicSymbols result;
    const juce::MemoryMappedFile mapped { library, juce::MemoryMappedFile::readOnly };

    if (mapped.getData() == nullptr)
    {
        result.error = "cannot map " + library.getFullPathName();
        return result;
    }

    const ElfImage image { mapped.getData(), mapped.getSize() };
    const auto header = image.read<Elf64_Ehdr> (0);

    // The fields are used without swapping bytes, hence the little-endian test, and the loop below
    // steps by sizeof (Elf64_Shdr), hence the entry size test.
    if (! header || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
        || header->e_ident[EI_DATA] != ELFDATA2LSB || header->e_shentsize != sizeof (Elf64_Shdr))
    {
        result.error = library.getFullPathName() + " is no 64-bit little-endian ELF file";
        return result;
    }

    std::vector<Elf64_Shdr> sections;
    for (uint16_t i = 0; i < header->e_shnum; ++i)
    {
        const auto section = image.read<Elf64_Shdr> (header->e_shoff + (uint64_t) i * sizeof (Elf64_Shdr));
        if (! section)
        {
            result.error = "truncated section headers";
            return result;
        }
        sections.push_back (*section);
    }

    // Returns the first section of the type. The pointer goes into the vector, so sections must
    // not grow after this.
    const auto findSection = [&] (uint32_t type) -> const Elf64_Shdr* {
        for (const auto& section : sections)
            if (section.sh_type == type)
                return &section;
        return nullptr;
    };

    const auto* symbols = findSection (SHT_DYNSYM);
    // sh_link is used as an index into sections below, so it is checked first.
    if (symbols == nullptr || symbols->sh_link >= sections.size() || symbols->sh_entsize != sizeof (Elf64_Sym))
    {
        result.error = "no dynamic symbol table";
        return result;
    }

    const auto& names = sections[symbols->sh_link];
    const auto* versions = findSection (SHT_GNU_versym);
    const auto* definitions = findSection (SHT_GNU_verdef);

    std::map<uint16_t, std::string> versionNames;
    if (definitions != nullptr)
    {
        if (definitions->sh_link >= sections.size())
        {
            result.error = "bad version definitions";
            return result;
        }
        const auto read = readVersionNames (image, *definitions, sections[definitions->sh_link]);
        if (! read)
        {
            result.error = "bad version definitions";
            return result;
        }
        versionNames = *read;
    }

    // Counts the null entry too. A table with nothing else gives an empty set and no error.
    const auto count = symbols->sh_size / sizeof (Elf64_Sym);

    // Entry 0 is the null symbol of every ELF symbol table.
    for (uint64_t i = 1; i < count; ++i)
    {
        const auto symbol = image.read<Elf64_Sym> (symbols->sh_offset + i * sizeof (Elf64_Sym));
        const auto name = symbol ? image.string (names.sh_offset, names.sh_size, symbol->st_name) : std::nullopt;
        if (! name)
        {
            result.error = "bad dynamic symbol " + juce::String ((juce::int64) i);
            return result;
        }

        const auto binding = ELF64_ST_BIND (symbol->st_info);
        const auto visibility = ELF64_ST_VISIBILITY (symbol->st_other);

        if (symbol->st_shndx == SHN_UNDEF || binding == STB_LOCAL || visibility == STV_HIDDEN
            || visibility == STV_INTERNAL)
            continue;

        std::string version;
        bool defaultVersion = true;

        if (versions != nullptr)
        {
            // The version table runs parallel to the symbol table: entry i belongs to symbol i.
            const auto entry = image.read<Elf64_Half> (versions->sh_offset + i * sizeof (Elf64_Half));
            if (! entry)
            {
                result.error = "truncated symbol versions";
                return result;
            }

            // The top bit marks a version that is not the default, the other 15 hold its index:
            // 0x8002 is index 2, not default, while 0x0002 is the same version as the default.
            defaultVersion = (*entry & 0x8000) == 0;
            const auto index = (uint16_t) (*entry & 0x7fff);

            // Indices 0 and 1 are the local and the global (base) version; the base definition
            // names the file itself.
            if (index > VER_NDX_GLOBAL)
                if (const auto found = versionNames.find (index); found != versionNames.end())
                    version = found->second;
        }

        // A version node appears as an absolute symbol of its own name: it is no code or data.
        if (! version.empty() && *name == version && symbol->st_shndx == SHN_ABS)
            continue;

        // With version V1, a symbol f goes in as "f" when V1 is its default and as "f@V1"
        // otherwise. A symbol whose version has no known name keeps the plain one.
        result.exported.insert (defaultVersion || version.empty() ? *name : *name + "@" + version);
    }

    return result;
}

} // namespace vn::test
