#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace vn::pluginCore
{

/** The user settings shared by every plug-in instance and editor in the process.

    The first holder reads the settings file; while any holder lives they all see one tree;
    the last holder to let go writes the file back, if anything was set. Writing re-reads the file under an
    inter-process lock first, so that settings another process saved meanwhile survive:
    only the keys changed in this process replace theirs.
*/
class PluginGlobalSettings
{
public:
    class InnerData : private juce::ValueTree::Listener
    {
    public:
        explicit InnerData (const juce::File& settingsFile);
        ~InnerData() override;

        const juce::File file;
        juce::ValueTree settings { "settings" };

        /** Writes the tree now, merged with what the file holds. Also done on destruction, when a key
            was set or removed. */
        bool save();

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        std::set<juce::Identifier> changedKeys;

        JUCE_DECLARE_NON_COPYABLE (InnerData)
    };

    PluginGlobalSettings();

    /** The process-wide settings, created (and the file read) when no holder exists. */
    static std::shared_ptr<InnerData> getInstance();

    /** The settings file: Zorch2.settings in the user's settings folder for the maker and product. */
    static juce::File getSettingsFile();

    juce::ValueTree& getTree() const noexcept { return data->settings; }

private:
    std::shared_ptr<InnerData> data;
};

} // namespace vn::pluginCore
