/*
 * Keeps a properties file in memory as an ordered list of key and text pairs, and converts it from
 * and to XML at the edges. Reading turns a child element into a tree and stores that tree's XML
 * text, so both kinds of value share one list. Writing parses each text again to decide between a
 * child element and an attribute. Nothing reaches the disk until write is called.
 */
#include "core/PropertiesXmlFile.h"

#include "core/ExternalText.h"

#include <algorithm>

namespace vn::pluginCore
{

namespace
{
    const juce::Identifier propertiesTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"),
        valueAttribute ("val");
} // namespace

PropertiesXmlFile PropertiesXmlFile::read (const juce::File& file)
{
    PropertiesXmlFile content;
    const auto document = parseXmlFile (file);

    // Another root tag gives the same empty result as a document that could not be parsed, so
    // callers cannot tell the two apart.
    if (document == nullptr || ! document->hasTagName (propertiesTag.toString()))
        return content;

    for (const auto* value : document->getChildWithTagNameIterator (valueTag.toString()))
    {
        // When a name occurs twice, the later value wins but keeps the first one's place: a=1,
        // b=2, a=3 gives a=3, b=2.
        const auto name = value->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        // A child element passes through a tree, so that only trees built here are written back.
        if (const auto* child = value->getFirstChildElement(); child != nullptr && ! child->isTextElement())
            content.setTree (name, juce::ValueTree::fromXml (*child));
        else
            content.setValue (name, value->getStringAttribute (valueAttribute));
    }

    return content;
}

juce::String PropertiesXmlFile::getValue (const juce::String& key, const juce::String& fallback) const
{
    const auto found = std::find_if (values.begin(), values.end(), [&key] (const auto& v) { return v.first == key; });
    return found != values.end() ? found->second : fallback;
}

juce::ValueTree PropertiesXmlFile::getTree (const juce::String& key) const
{
    if (const auto xml = parseXmlText (getValue (key)))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

void PropertiesXmlFile::setValue (const juce::String& key, const juce::String& text)
{
    const auto found = std::find_if (values.begin(), values.end(), [&key] (const auto& v) { return v.first == key; });

    if (found != values.end())
        found->second = text;
    else
        values.emplace_back (key, text);
}

void PropertiesXmlFile::setTree (const juce::String& key, const juce::ValueTree& tree)
{
    // An invalid tree leaves the key's present value as it is; it does not clear it.
    if (tree.isValid())
        setValue (key, tree.toXmlString());
}

bool PropertiesXmlFile::write (const juce::File& file) const
{
    // Writing goes through a temporary file renamed over the old one, which would also
    // replace a folder in the file's place or a file the user made read-only.
    if (file.isDirectory() || (file.exists() && ! file.hasWriteAccess()))
        return false;

    juce::XmlElement document (propertiesTag);

    for (const auto& [name, text] : values)
    {
        auto* value = document.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, name);

        // The new element takes ownership of the released child.
        if (const auto tree = getTree (name); tree.isValid())
            value->addChildElement (tree.createXml().release());
        else
            value->setAttribute (valueAttribute, text);
    }

    // The folder must exist first; if creating it fails, the write is not tried.
    return file.getParentDirectory().createDirectory() && document.writeTo (file);
}

} // namespace vn::pluginCore
