#include "core/GlobalSettings.h"

#include "core/Identifiers.h"
#include "core/ProductInfo.h"
#include "core/PropertiesXmlFile.h"
#include "core/platform/PlatformFolders.h"

namespace vn::pluginCore
{

namespace
{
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
} // namespace

PluginGlobalSettings::InnerData::InnerData (const juce::File& settingsFile)
    : file (settingsFile)
{
    {
        const juce::InterProcessLock::ScopedLockType fileLock (settingsFileLock());

        if (auto stored = PropertiesXmlFile::read (file).getTree (SettingsIds::settings.toString()); stored.isValid())
            settings = stored;
    }

    settings.addListener (this);
}

PluginGlobalSettings::InnerData::~InnerData()
{
    settings.removeListener (this);

    // Nothing set here: the file stays as it is, and the host's call that let the last holder go
    // neither takes the lock other processes share nor waits for the disk.
    if (! changedKeys.empty())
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
    auto content = PropertiesXmlFile::read (file);
    auto merged = content.getTree (SettingsIds::settings.toString());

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

    content.setTree (SettingsIds::settings.toString(), merged);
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
