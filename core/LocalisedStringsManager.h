#pragma once

#include <juce_core/juce_core.h>

namespace vn::pluginCore
{

/** Chooses the interface language and installs its built-in table as JUCE's current
    translation mappings, which every juce::translate call reads (JUCE's own menus and
    dialogs included).

    The language follows the system's first preferred language and is chosen again each
    time a manager is constructed; there is no user setting. Tables exist for English,
    French, Spanish, Italian and Brazilian Portuguese; any other language gets English.
    A text missing from the installed table is shown as written.
*/
class LocalisedStringsManager
{
public:
    /** Detects the system language and installs its table. */
    LocalisedStringsManager();
    virtual ~LocalisedStringsManager();

    /** Installs the table of the system's first preferred language. */
    void detectSystemLanguage();

    /** Installs the table of "en", "fr", "es", "it" or "pt" (compared case-sensitively), or
        the English table for any other code, then calls addProductTranslations with the
        code as given. Returns whether the code had a table of its own.
    */
    bool setLanguage (const juce::String& languageCode);

    /** Lets a product add its own pairs to the mappings setLanguage has just installed.
        Receives the code exactly as setLanguage did. This version adds nothing.
    */
    virtual bool addProductTranslations (const juce::String& languageCode);

    /** The code detection passes to setLanguage for a preferred-language tag: the part
        before the first "-", with three-letter codes of the five tables mapped to two
        letters ("fr-CA" -> "fr", "eng" -> "en"). Other languages keep their own code
        ("de-DE" -> "de").
    */
    static juce::String languageCodeForTag (const juce::String& languageTag);

protected:
    /** The code of the installed table; empty before the first installation. */
    const juce::String& getLanguageCode() const noexcept { return languageCode; }

private:
    juce::String languageCode;

    JUCE_DECLARE_NON_COPYABLE (LocalisedStringsManager)
};

} // namespace vn::pluginCore
