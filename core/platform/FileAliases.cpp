/*
 * Resolves paths in two separate ways. Alias resolving looks at a single file and takes a platform
 * route: Core Foundation bookmarks on macOS, the C library's realpath for symbolic links
 * elsewhere. Canonical paths use realpath on every platform. Both fall back to what they were
 * given, so a caller gets no error when resolving fails.
 */
#include "core/platform/FileAliases.h"

#if JUCE_MAC
# include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace vn::pluginCore::platform
{

namespace
{
    juce::String realPathOf (const juce::String& path)
    {
        juce::String result;

        // Given a null buffer, realpath allocates the result itself, so it must be freed here. It
        // returns null for a path that does not exist, which leaves the result empty.
        if (auto* resolved = ::realpath (path.toRawUTF8(), nullptr))
        {
            result = juce::String::fromUTF8 (resolved);
            std::free (resolved);
        }

        return result;
    }

#if JUCE_MAC
    // Owns one Core Foundation reference, so that every early return below releases what was
    // created before it. CFRelease must not be given null, hence the test.
    template <typename Ref>
    struct ScopedCFRef
    {
        explicit ScopedCFRef (Ref r) noexcept
            : ref (r)
        {}
        ~ScopedCFRef()
        {
            if (ref != nullptr)
                CFRelease (ref);
        }

        Ref ref;
        JUCE_DECLARE_NON_COPYABLE (ScopedCFRef)
    };

    juce::File resolveFinderAlias (const juce::File& file)
    {
        const ScopedCFRef<CFStringRef> path (file.getFullPathName().toCFString());
        const ScopedCFRef<CFURLRef> url (
            CFURLCreateWithFileSystemPath (kCFAllocatorDefault, path.ref, kCFURLPOSIXPathStyle, false));

        if (url.ref == nullptr)
            return file;

        CFTypeRef isAliasValue = nullptr;

        if (! CFURLCopyResourcePropertyForKey (url.ref, kCFURLIsAliasFileKey, &isAliasValue, nullptr))
            return file;

        // The copy call hands over a reference, which the guard takes before the value is tested.
        const ScopedCFRef<CFTypeRef> isAlias (isAliasValue);

        if (isAlias.ref == nullptr || ! CFBooleanGetValue ((CFBooleanRef) isAlias.ref))
            return file;

        const ScopedCFRef<CFDataRef> bookmark (CFURLCreateBookmarkDataFromFile (kCFAllocatorDefault, url.ref, nullptr));

        if (bookmark.ref == nullptr)
            return file;

        Boolean isStale = false;
        // Staleness is not acted on: a target that resolves is used either way.
        const ScopedCFRef<CFURLRef> target (CFURLCreateByResolvingBookmarkData (kCFAllocatorDefault, bookmark.ref,
                                                                                kCFURLBookmarkResolutionWithoutUIMask,
                                                                                nullptr, nullptr, &isStale, nullptr));
        if (target.ref == nullptr)
            return file;

        const ScopedCFRef<CFStringRef> targetPath (CFURLCopyFileSystemPath (target.ref, kCFURLPOSIXPathStyle));
        return targetPath.ref != nullptr ? juce::File (juce::String::fromCFString (targetPath.ref)) : file;
    }
#endif
} // namespace

juce::File resolveAliasPath (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // The folder test follows links, so a link to a folder stops here too.
    if (path.isEmpty() || file.isDirectory())
        return file;

#if JUCE_MAC
    return resolveFinderAlias (file);
#else
    // A link to a folder is a folder already; only links to files get resolved.
    if (file.isSymbolicLink())
        if (const auto target = realPathOf (path); target.isNotEmpty())
            return juce::File (target);

    return file;
#endif
}

juce::String getCanonicalPath (const juce::File& file)
{
    // If /a/link points to /b, both paths give /b.
    const auto resolved = realPathOf (file.getFullPathName());
    return resolved.isNotEmpty() ? resolved : file.getFullPathName();
}

} // namespace vn::pluginCore::platform
