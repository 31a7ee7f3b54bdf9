/*
 * Reads the user's language preference from CoreFoundation on macOS and from the POSIX locale
 * variables elsewhere, where localeNameToLanguageTag reduces each locale name to a tag. Names that
 * stand for no language become empty strings and are dropped at the end, so the list can come back
 * empty.
 */
#include "core/platform/PreferredLanguages.h"

#include "core/ExternalText.h"

#if JUCE_MAC
# include <CoreFoundation/CoreFoundation.h>
#endif

namespace vn::pluginCore::platform
{

juce::String localeNameToLanguageTag (const juce::String& localeName)
{
    // "sr_RS@latin" has no dot, so the second cut is what turns it into "sr-RS"; "C.UTF-8" shrinks
    // to "C" and is then caught below.
    const auto tag = localeName.upToFirstOccurrenceOf (".", false, false)
                         .upToFirstOccurrenceOf ("@", false, false)
                         .trim()
                         .replaceCharacter ('_', '-');

    return (tag == "C" || tag == "POSIX") ? juce::String() : tag;
}

juce::StringArray getPreferredLanguages()
{
    juce::StringArray languages;

#if JUCE_MAC
    if (auto list = CFLocaleCopyPreferredLanguages())
    {
        for (CFIndex i = 0; i < CFArrayGetCount (list); ++i)
            languages.add (juce::String::fromCFString ((CFStringRef) CFArrayGetValueAtIndex (list, i)));

        CFRelease (list);
    }
#else
    const auto environment = [] (const char* name) { return environmentText (name); };

    // LANGUAGE is honoured only with a real locale, as gettext does.
    auto locale = environment ("LC_ALL");
    if (locale.isEmpty())
        locale = environment ("LC_MESSAGES");
    if (locale.isEmpty())
        locale = environment ("LANG");

    if (localeNameToLanguageTag (locale).isNotEmpty())
        for (const auto& entry : juce::StringArray::fromTokens (environment ("LANGUAGE"), ":", {}))
            languages.add (localeNameToLanguageTag (entry));

    // The locale itself goes after the LANGUAGE entries, as the last choice.
    languages.add (localeNameToLanguageTag (locale));
    languages.removeEmptyStrings();
#endif

    return languages;
}

} // namespace vn::pluginCore::platform
