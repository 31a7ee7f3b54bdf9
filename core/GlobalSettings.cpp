#include "core/GlobalSettings.h"

#include "core/ExternalText.h"
#include "core/Identifiers.h"
#include "core/ProductInfo.h"
#include "core/platform/PlatformFolders.h"

namespace vn::pluginCore
{

namespace
{
    juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = ProductInfo::productName;
        options.folderName =
            juce::String (ProductInfo::makerName) + juce::File::getSeparatorString() + ProductInfo::productName;
        options.filenameSuffix = "settings";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 10;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    juce::ValueTree readSettingsTree (const juce::PropertiesFile& properties)
    {
        if (auto xml = parseXmlText (properties.getValue (SettingsIds::settings.toString())))
            return juce::ValueTree::fromXml (*xml);

        return {};
    }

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

    // JUCE's properties file reads its XML as it is, which malformed text or a processing
    // instruction in the wrong place would make it read past its buffer or loop forever.
    const juce::File& withReadableText (const juce::File& file)
    {
        const juce::InterProcessLock::ScopedLockType fileLock (settingsFileLock());
        repairXmlFile (file);
        return file;
    }
} // namespace

PluginGlobalSettings::InnerData::InnerData (const juce::File& settingsFile)
    : properties (withReadableText (settingsFile), makeOptions())
{
    if (auto stored = readSettingsTree (properties); stored.isValid())
        settings = stored;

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
    repairXmlFile (properties.getFile());
    properties.reload();
    auto merged = readSettingsTree (properties);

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

    properties.setValue (SettingsIds::settings.toString(), merged.toXmlString());
    return properties.save();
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
