#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace vn::pluginCore
{

/** A file in the layout of JUCE's XML properties files: a "PROPERTIES" root with one "VALUE"
    element per key, holding the value as the attribute "val" or as a child element.

    Such files come from outside, so they are read through the same checked path as presets
    and host state, and what gets written is only ever a tree built here: JUCE's own
    properties reader re-serialises whatever it parsed and trips over damaged input.
*/
class PropertiesXmlFile
{
public:
    /** The file's keys in file order; nothing when it is missing or holds no properties. */
    static PropertiesXmlFile read (const juce::File& file);

    /** A key's value as text (a tree-valued key gives its XML text), or the fallback. */
    juce::String getValue (const juce::String& key, const juce::String& fallback = {}) const;

    /** A key's value as a tree: its child element, or the XML in its text; invalid otherwise. */
    juce::ValueTree getTree (const juce::String& key) const;

    /** Sets a key's value as text; text that is XML is stored as a child element. */
    void setValue (const juce::String& key, const juce::String& text);
    void setTree (const juce::String& key, const juce::ValueTree& tree);

    /** Writes every key, creating the folder; false when the file cannot be written. */
    bool write (const juce::File& file) const;

private:
    std::vector<std::pair<juce::String, juce::String>> values; // name, text or XML text
};

} // namespace vn::pluginCore
