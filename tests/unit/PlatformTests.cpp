#include "core/ApproxEqual.h"
#include "core/platform/PlatformFolders.h"
#include "core/platform/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include <pwd.h>
#include <unistd.h>

using namespace vn::pluginCore;

namespace
{
/** Sets an environment variable for one scope, restoring the old value after. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value)
        : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (PlatformFolders, FollowTheXdgVariablesAndTheirDefaults)
{
    {
        const ScopedEnvironment data ("XDG_DATA_HOME", "/tmp/zorch2-data");
        const ScopedEnvironment dirs ("XDG_DATA_DIRS", "/tmp/zorch2-shared:/usr/share");
        const ScopedEnvironment config ("XDG_CONFIG_HOME", "/tmp/zorch2-config");

        EXPECT_EQ (platform::getUserDataFolder().getFullPathName(), "/tmp/zorch2-data");
        EXPECT_EQ (platform::getSharedDataFolder().getFullPathName(), "/tmp/zorch2-shared");
        EXPECT_EQ (platform::getUserSettingsFolder().getFullPathName(), "/tmp/zorch2-config");
    }

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Unset or relative values fall back to the defaults.
    const ScopedEnvironment data ("XDG_DATA_HOME", nullptr);
    const ScopedEnvironment dirs ("XDG_DATA_DIRS", "relative/path");
    const ScopedEnvironment config ("XDG_CONFIG_HOME", "");

    EXPECT_EQ (platform::getUserDataFolder(), home.getChildFile (".local/share"));
    EXPECT_EQ (platform::getSharedDataFolder(), juce::File ("/usr/local/share"));
    EXPECT_EQ (platform::getUserSettingsFolder(), home.getChildFile (".config"));
}

TEST (PlatformFolders, ValuesThatAreNoUtf8AreIgnored)
{
    // A truncated multi-byte sequence: JUCE's own reading of the variable ran past its end.
    const auto* malformed = "/tmp/zorch2-\xc0\xc0\xc0\xc0-config";
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const ScopedEnvironment config ("XDG_CONFIG_HOME", malformed);
    const ScopedEnvironment data ("XDG_DATA_HOME", malformed);
    const ScopedEnvironment dirs ("XDG_DATA_DIRS", malformed);

    EXPECT_EQ (platform::getUserSettingsFolder(), home.getChildFile (".config"));
    EXPECT_EQ (platform::getUserDataFolder(), home.getChildFile (".local/share"));
    EXPECT_EQ (platform::getSharedDataFolder(), juce::File ("/usr/local/share"));
}

TEST (PlatformFolders, NeverRelativeNorAtTheRootWhateverTheVariablesHold)
{
    // An empty or relative HOME counts as unset, so the password database's home stands in;
    // "~" is no absolute path in a variable (the shell expands it before), so it is ignored
    // like every other relative XDG value. "" means unset below; "account" is the home
    // folder of the password database.
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (juce::CharPointer_UTF8 (account->pw_dir));
    ASSERT_TRUE (accountHome.getFullPathName().startsWithChar ('/'));

    struct Case
    {
        const char* home;
        const char* configHome;
        const char* dataHome;
        const char* dataDirs;
        const char* expectedHome; // "account" or a path
        const char* expectedShared;
    };

    const Case cases[] = {
        { "", nullptr, "~", nullptr, "account", "/usr/local/share" },
        { "", "", "", "", "account", "/usr/local/share" },
        { nullptr, "~/.config", "~/.local/share", nullptr, "account", "/usr/local/share" },
        { "relative/home", "relative/config", "./data", "relative", "account", "/usr/local/share" },
        { "~", "~", "~", "~", "account", "/usr/local/share" },
        { "/tmp/zorch2-home", "~/config", "../data", "~/shared:relative::/tmp/zorch2-shared:/usr/share",
          "/tmp/zorch2-home", "/tmp/zorch2-shared" },
        { "/tmp/zorch2-home", nullptr, nullptr, ":", "/tmp/zorch2-home", "/usr/local/share" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "HOME " << (c.home != nullptr ? c.home : "unset") << ", XDG_CONFIG_HOME "
                                           << (c.configHome != nullptr ? c.configHome : "unset") << ", XDG_DATA_HOME "
                                           << (c.dataHome != nullptr ? c.dataHome : "unset") << ", XDG_DATA_DIRS "
                                           << (c.dataDirs != nullptr ? c.dataDirs : "unset"));
        const ScopedEnvironment home ("HOME", c.home);
        const ScopedEnvironment config ("XDG_CONFIG_HOME", c.configHome);
        const ScopedEnvironment data ("XDG_DATA_HOME", c.dataHome);
        const ScopedEnvironment dirs ("XDG_DATA_DIRS", c.dataDirs);

        const auto expectedHome =
            juce::String (c.expectedHome) == "account" ? accountHome : juce::File (c.expectedHome);

        EXPECT_EQ (platform::getUserSettingsFolder(), expectedHome.getChildFile (".config"));
        EXPECT_EQ (platform::getUserDataFolder(), expectedHome.getChildFile (".local/share"));
        EXPECT_EQ (platform::getSharedDataFolder(), juce::File (c.expectedShared));
        // JUCE's own, behind every "~" it expands: a HOME of "~" made it recurse without end.
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), expectedHome);
    }
}

TEST (PlatformFolders, AFolderThatClimbsAboveTheRootStaysAtTheRoot)
{
    // JUCE's File took the root away with a ".." after it: "/../x" became the relative "x", a
    // folder below wherever the host runs, "/../~x" a folder "~x" (or a user's home), and
    // "/./.." no path at all.
    const struct
    {
        const char* dataHome;
        const char* expected;
    } cases[] = {
        { "/../tmp/zorch2-data", "/tmp/zorch2-data" },
        { "/tmp/../../tmp/zorch2-data", "/tmp/zorch2-data" },
        { "/../~..", "/~.." },
        { "/./tmp/..", "/" },
        { "/./..", "/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dataHome);
        const ScopedEnvironment data ("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ (platform::getUserDataFolder().getFullPathName(), juce::String (c.expected));
    }
}

TEST (PlatformFolders, HomeThatIsNoUtf8CountsAsAbsent)
{
    // JUCE read these past their end, or wrote its copy of them past the copy's end; the
    // password database's home folder stands in.
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (juce::CharPointer_UTF8 (account->pw_dir));

    const ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr);
    const ScopedEnvironment data ("XDG_DATA_HOME", nullptr);

    for (const auto* home : { "/tmp/zorch2-home-\xc3", // ends inside a character
                              "/tmp/zorch2-\xe0-home-of-a-longer-name", // a lead byte that decodes to zero
                              "/tmp/zorch2-\xc0\x80-home-of-a-longer-name" }) // an overlong zero
    {
        SCOPED_TRACE (::testing::PrintToString (home));
        const ScopedEnvironment variable ("HOME", home);

        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), accountHome);
        EXPECT_EQ (platform::getUserSettingsFolder(), accountHome.getChildFile (".config"));
        EXPECT_EQ (platform::getUserDataFolder(), accountHome.getChildFile (".local/share"));
    }
}

TEST (PreferredLanguages, LocaleNamesBecomeLanguageTags)
{
    const std::pair<const char*, const char*> cases[] = {
        { "fr_CA.UTF-8", "fr-CA" },
        { "pt_BR", "pt-BR" },
        { "de_DE@euro", "de-DE" },
        { "en", "en" },
        { "C", "" },
        { "POSIX", "" },
        { "C.UTF-8", "" },
    };

    for (const auto& [locale, tag] : cases)
        EXPECT_EQ (platform::localeNameToLanguageTag (locale), tag) << locale;
}

TEST (PreferredLanguages, LanguageListComesBeforeTheLocale)
{
    {
        const ScopedEnvironment language ("LANGUAGE", "it_CH:fr");
        const ScopedEnvironment lang ("LANG", "es_419.UTF-8");
        EXPECT_EQ (platform::getPreferredLanguages(), juce::StringArray ({ "it-CH", "fr", "es-419" }));
    }
    {
        // As gettext does, LANGUAGE is ignored in the "C" locale.
        const ScopedEnvironment language ("LANGUAGE", "it_CH");
        const ScopedEnvironment lang ("LANG", "C");
        EXPECT_TRUE (platform::getPreferredLanguages().isEmpty());
    }
    {
        // Bytes that are no UTF-8 name no language, and stop nothing else.
        const ScopedEnvironment language ("LANGUAGE", "\xf0\xc0\xc0\xc0\xc0:fr");
        const ScopedEnvironment lang ("LANG", "it_IT.UTF-8");
        const auto languages = platform::getPreferredLanguages();
        ASSERT_EQ (languages.size(), 3);
        EXPECT_EQ (languages[1], "fr");
        EXPECT_EQ (languages[2], "it-IT");
    }
    {
        const ScopedEnvironment messages ("LC_MESSAGES", "pt_PT.UTF-8");
        const ScopedEnvironment lang ("LANG", "en_GB.UTF-8");
        EXPECT_EQ (platform::getPreferredLanguages()[0], "pt-PT");
    }
}

TEST (ApproxEqual, ToleranceAndNonFiniteValues)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto epsilon = std::numeric_limits<float>::epsilon();

    EXPECT_TRUE (vn::approxEqual (1.0f, 1.0f + epsilon));
    EXPECT_FALSE (vn::approxEqual (1.0f, 1.0f + 4 * epsilon));
    EXPECT_TRUE (vn::approxEqual (-1000.0f, std::nextafter (-1000.0f, -2000.0f))); // magnitudes, not signed maxima
    EXPECT_TRUE (vn::approxEqual (0.0f, std::numeric_limits<float>::min()));
    EXPECT_FALSE (vn::approxEqual (20.004f, 20.0f));
    EXPECT_TRUE (vn::approxEqual (inf, inf));
    EXPECT_FALSE (vn::approxEqual (inf, std::numeric_limits<float>::max()));
    EXPECT_FALSE (vn::approxEqual (nan, nan));
    EXPECT_FALSE (vn::approxEqual (nan, 0.0f));
}

TEST (ApproxEqual, SmoothedTargetIsSetOnlyOnARealChange)
{
    juce::SmoothedValue<float> value (0.0f);
    value.reset (100);

    vn::setTargetIfChanged (value, 1.0f);
    for (int i = 0; i < 50; ++i)
        value.getNextValue();

    const auto halfway = value.getCurrentValue();
    vn::setTargetIfChanged (value, 1.0f + std::numeric_limits<float>::epsilon()); // no restart of the ramp
    EXPECT_EQ (value.getNextValue(), halfway + 0.01f);
}
