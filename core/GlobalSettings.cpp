#include "core/GlobalSettings.h"

#include "core/ExternalText.h"
#include "core/Identifiers.h"
#include "core/ProductInfo.h"
#include "core/platform/PlatformFolders.h"

namespace vn::pluginCore
{

namespace
{
    // The layout of JUCE's XML properties files, which earlier versions wrote: one "VALUE"
    // element per key, holding its value as a child element or as the attribute "val".
    const juce::Identifier propertiesTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"),
        valueAttribute ("val");

    juce::InterProcessLock& settingsFileLock()
    {
        static juce::InterProcessLock lock (juce::String (ProductInfo::makerName) + ProductInfo::productName
                                            + "Settings");
        return lock;
    }

    struct InstanceCache
    {
        juce::SpinLock lock;
        std::weak_ptr<PluginGlobalSettings::InnerData> current;
    };

    InstanceCache& instanceCache()
    {
        static InstanceCache cache;
        return cache;
    }

    /** A key's value as a tree: its child element, or the XML text of its "val" attribute. */
    juce::ValueTree treeOfValue (const juce::XmlElement& value)
    {
        if (const auto* child = value.getFirstChildElement(); child != nullptr && ! child->isTextElement())
            return juce::ValueTree::fromXml (*child);

        if (const auto xml = parseXmlText (value.getStringAttribute (valueAttribute)))
            return juce::ValueTree::fromXml (*xml);

        return {};
    }

    /** What the settings file holds now. The file comes from outside, so it is read through
        the same checked path as presets and host state, and what JUCE later writes is only
        ever a tree it built itself: each key becomes a tree or a plain text here.
    */
    struct SettingsFileContent
    {
        juce::ValueTree settings;
        std::vector<std::pair<juce::String, juce::String>> otherKeys; // a tree's XML or a plain text each

        static SettingsFileContent read (const juce::File& file)
        {
            SettingsFileContent content;
            const auto document = parseXmlFile (file);

            if (document == nullptr || ! document->hasTagName (propertiesTag.toString()))
                return content;

            for (const auto* value : document->getChildWithTagNameIterator (valueTag.toString()))
            {
                const auto name = value->getStringAttribute (nameAttribute);

                if (name.isEmpty())
                    continue;

                if (name == SettingsIds::settings.toString())
                {
                    if (auto tree = treeOfValue (*value); tree.isValid())
                        content.settings = tree;
                }
                else if (const auto* child = value->getFirstChildElement();
                         child != nullptr && ! child->isTextElement())
                {
                    content.otherKeys.emplace_back (name, juce::ValueTree::fromXml (*child).toXmlString());
                }
                else
                {
                    content.otherKeys.emplace_back (name, value->getStringAttribute (valueAttribute));
                }
            }

            return content;
        }

        bool write (const juce::File& file) const
        {
            juce::XmlElement document (propertiesTag);

            const auto addValue =
                [&document] (const juce::String& name, const juce::ValueTree& tree, const juce::String& text) {
                auto* value = document.createNewChildElement (valueTag);
                value->setAttribute (nameAttribute, name);

                if (tree.isValid())
                    value->addChildElement (tree.createXml().release());
                else
                    value->setAttribute (valueAttribute, text);
            };

            for (const auto& [name, text] : otherKeys)
            {
                const auto asXml = parseXmlText (text);
                addValue (name, asXml != nullptr ? juce::ValueTree::fromXml (*asXml) : juce::ValueTree(), text);
            }

            if (settings.isValid())
                addValue (SettingsIds::settings.toString(), settings, {});

            return file.getParentDirectory().createDirectory() && document.writeTo (file);
        }
    };
} // namespace

PluginGlobalSettings::InnerData::InnerData (const juce::File& settingsFile)
    : file (settingsFile)
{
    {
        const juce::InterProcessLock::ScopedLockType fileLock (settingsFileLock());

        if (auto stored = SettingsFileContent::read (file).settings; stored.isValid())
            settings = stored;
    }

    settings.addListener (this);
}

PluginGlobalSettings::InnerData::~InnerData()
{
    settings.removeListener (this);
    save();
}

void PluginGlobalSettings::InnerData::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    if (tree == settings)
        changedKeys.insert (key);
}

bool PluginGlobalSettings::InnerData::save()
{
    const juce::InterProcessLock::ScopedLockType fileLock (settingsFileLock());

    // Start from what is on disk now, so that another process's settings survive, and lay
    // over it every key this process has set or removed.
    auto content = SettingsFileContent::read (file);
    auto& merged = content.settings;

    if (! merged.isValid())
        merged = settings.createCopy();

    for (const auto& key : changedKeys)
    {
        if (settings.hasProperty (key))
            merged.setProperty (key, settings.getProperty (key), nullptr);
        else
            merged.removeProperty (key, nullptr);
    }

    // The merged tree becomes this process's view too, without counting as a change here.
    settings.removeListener (this);
    settings.copyPropertiesFrom (merged, nullptr);
    settings.addListener (this);

    return content.write (file);
}

PluginGlobalSettings::PluginGlobalSettings()
    : data (getInstance())
{}

juce::File PluginGlobalSettings::getSettingsFile()
{
    return platform::getUserSettingsFolder()
        .getChildFile (ProductInfo::makerName)
        .getChildFile (ProductInfo::productName)
        .getChildFile (juce::String (ProductInfo::productName) + ".settings");
}

std::shared_ptr<PluginGlobalSettings::InnerData> PluginGlobalSettings::getInstance()
{
    auto& cache = instanceCache();
    const juce::SpinLock::ScopedLockType lock (cache.lock);

    if (auto existing = cache.current.lock())
        return existing;

    auto created = std::make_shared<InnerData> (getSettingsFile());
    cache.current = created;
    return created;
}

} // namespace vn::pluginCore
