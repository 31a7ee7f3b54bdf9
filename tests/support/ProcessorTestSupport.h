#pragma once

#include "MessageLoopTurn.h"
#include "TestEnvironment.h"

#include "core/GlobalSettings.h"
#include "core/Identifiers.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vn::test
{

/** A processor as the host gets it: constructed, then the default preset loaded. */
inline std::unique_ptr<Zorch2::PluginAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<Zorch2::PluginAudioProcessor>();
    processor->loadDefaultPreset();
    return processor;
}

inline juce::RangedAudioParameter& parameter (pluginCore::PluginProcessor& processor, const juce::String& id)
{
    auto* found = processor.parameters.getParameter (id);
    jassert (found != nullptr);
    return *found;
}

inline void setPlain (pluginCore::PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

inline float getPlain (pluginCore::PluginProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline juce::MemoryBlock saveState (pluginCore::PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (pluginCore::PluginProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::String textOf (const juce::MemoryBlock& block)
{
    auto xml = xmlOf (block);
    return xml == nullptr ? juce::String() : xml->toString();
}

inline juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** Delivers the messages that are waiting now, without waiting for more. */
inline void deliverWaitingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {}
}

/** Runs the message loop until every message posted before this call has been delivered. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return pollUntil ([&delivered] { return delivered->load(); }, messageLoopDeadline, serveMessageLoop);
}

/** Runs the message loop until the parameter tree holds every parameter's value (it takes
    them in on a timer, recording undo steps as it does), a dirty-flag change made on another
    thread has reached the listeners (also on a timer) and what was posted meanwhile has been
    delivered.
*/
inline bool settleMessages (pluginCore::PluginProcessor& processor)
{
    const auto treeIsCurrent = [&processor] {
        for (auto* p : processor.getParameters())
            if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto id = withID->getParameterID();
                const auto stored = processor.parameters.state.getChildWithProperty ("id", id);

                if (! stored.isValid() || ! stored.hasProperty ("value")
                    || (float) stored.getProperty ("value") != processor.parameters.getRawParameterValue (id)->load())
                    return false;
            }

        return true;
    };

    return pollUntil (treeIsCurrent, messageLoopDeadline, serveMessageLoop)
           && pollUntil ([&processor] { return ! processor.presetsManager.isDirtyNotificationPending(); },
                         messageLoopDeadline, serveMessageLoop)
           && deliverPostedMessages();
}

/** Writes a preset file holding the processor's current state. */
inline void writePreset (pluginCore::PluginProcessor& processor, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    processor.createStateXml (false)->writeTo (file);
}

/** A preset location as the "defaultPreset" setting holds it. */
inline juce::String defaultPresetText (const juce::String& root, const juce::String& path)
{
    juce::XmlElement element ("defaultPreset");
    if (root.isNotEmpty())
        element.setAttribute ("root", root);
    element.setAttribute ("path", path);
    return element.toString();
}

/** Holds the process-wide settings for a test and clears the keys that change how a
    processor starts, before and after.
*/
class ScopedCleanSettings
{
public:
    ScopedCleanSettings() { clear(); }
    ~ScopedCleanSettings() { clear(); }

    juce::ValueTree& tree() { return settings->settings; }

private:
    void clear()
    {
        for (const auto& key : { pluginCore::SettingsIds::defaultPreset, pluginCore::SettingsIds::selectedTheme,
                                 pluginCore::SettingsIds::selectedThemeFile })
            settings->settings.removeProperty (key, nullptr);
    }

    std::shared_ptr<pluginCore::PluginGlobalSettings::InnerData> settings =
        pluginCore::PluginGlobalSettings::getInstance();
};

/** Records what a presets manager tells its listeners, and on which thread. */
struct RecordingPresetsListener : pluginCore::PresetsManager::Listener
{
    struct Event
    {
        enum Kind
        {
            presetChanged,
            dirtyChanged
        } kind;
        bool dirty = false;
        juce::File file;
        bool onMessageThread = false;
    };

    explicit RecordingPresetsListener (pluginCore::PresetsManager& managerToUse)
        : manager (managerToUse)
    {
        manager.addPresetsManagerListener (this);
    }

    ~RecordingPresetsListener() override { manager.removePresetsManagerListener (this); }

    void presetChanged (pluginCore::PresetsManager&, const juce::File& file) override
    {
        events.push_back ({ Event::presetChanged, false, file, isMessageThread() });
    }

    void dirtyChanged (pluginCore::PresetsManager&, bool isDirty) override
    {
        events.push_back ({ Event::dirtyChanged, isDirty, {}, isMessageThread() });
    }

    static bool isMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    int count (Event::Kind kind) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    pluginCore::PresetsManager& manager;
    std::vector<Event> events;
};

} // namespace vn::test
