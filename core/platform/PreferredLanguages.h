#pragma once

#include <juce_core/juce_core.h>

namespace vn::pluginCore::platform
{

/** The user's preferred interface languages, most preferred first, as language tags
    ("fr-CA", "pt-BR", "en"). Empty when the system names none.

    macOS: the system's preferred-languages list. Linux: $LANGUAGE (a colon-separated
    list), else the first of $LC_ALL, $LC_MESSAGES and $LANG; "C" and "POSIX" name no
    language.
*/
juce::StringArray getPreferredLanguages();

/** Turns a POSIX locale name ("pt_BR.UTF-8@euro") into a language tag ("pt-BR"). */
juce::String localeNameToLanguageTag (const juce::String& localeName);

} // namespace vn::pluginCore::platform
