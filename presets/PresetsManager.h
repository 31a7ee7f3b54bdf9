#pragma once

#include "core/AtomicString.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace vn::pluginCore
{

class PluginProcessor;

/** The preset banks of one plug-in instance, its current preset (path and dirty flag) and
    the listeners that show them; loads preset files into the processor, directly or as an
    undoable step.

    The dirty flag may be set on any thread that changes a parameter, the audio thread
    included. Listeners are only ever called on the message thread: a change marked on
    another thread is handed over through an atomic flag that a message-thread timer polls,
    so the marking thread neither locks nor allocates.
*/
class PresetsManager : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetChanged (PresetsManager&, const juce::File& presetFile) = 0;
        virtual void dirtyChanged (PresetsManager&, bool isDirty) = 0;
        /** The current preset, the A/B slots or the undo history may have changed without a
            load: a host state was applied, a load was undone, a state was pasted. */
        virtual void stateReplaced (PresetsManager&) {}
    };

    using OverwriteConfirmationHook = std::function<void (const juce::String& presetName, std::function<void()> save)>;

    /** Asks the user for the file to save as, starting in the given folder and showing files
        that match the wildcard; hands the chosen file, or an empty file when cancelled, to
        the callback on the message thread. The callback must not run once the manager is gone.
    */
    using SaveAsFileChooser = std::function<void (const juce::File& startFolder,
                                                  const juce::String& wildcard,
                                                  std::function<void (const juce::File& chosen)> onChosen)>;

    PresetsManager (PluginProcessor& processor,
                    const juce::File& factoryFolder,
                    const juce::File& userFolder,
                    const juce::File& designerFolder,
                    const juce::File& initPresetFile,
                    const juce::String& presetExtension);
    ~PresetsManager() override;

    /** Message thread, or a thread that counts as holding its lock, as a host's thread building
        an editor does in the message thread's place. */
    void addPresetsManagerListener (Listener* listener);
    /** As adding; safe while the listeners are being called. */
    void removePresetsManagerListener (Listener* listener);

    /** Loads a preset file: at once without an undo manager, else as an undoable step. A file
        that does not parse, or holds no state of this plug-in, changes nothing.
    */
    void loadPresetFile (const juce::File& presetFile, juce::UndoManager* undoManager);

    /** Tells the listeners the dirty flag's current value: now when called on the message
        thread (or holding it off), else from the message thread shortly after. Lock-free and
        allocation-free.
    */
    void notifyDirtyChanged();

    /** Tells the listeners (stateReplaced) that the state was replaced without a load: now
        when called on the message thread (or holding it off), else from the message thread
        shortly after.
        Lock-free and allocation-free.
    */
    void notifyStateReplaced();

    /** Sets the dirty flag if it was clear and then notifies; any thread. */
    void markDirty();

    /** Sets the dirty flag and notifies when it changed. */
    void setDirty (bool shouldBeDirty);

    bool isDirty() const noexcept { return dirty.load(); }

    /** True while a change of the dirty flag made on another thread waits for the message
        thread's timer to reach the listeners.
    */
    bool isDirtyNotificationPending() const noexcept { return dirtyNotificationPending.load(); }

    /** The current preset file, or an empty file when there is none. */
    juce::File getCurrentPresetFile() const;

    //==============================================================================
    /** Writes the current state (without editor state) into the file, wherever it lies; with
        reload the file is then loaded back as an undoable step, else the dirty flag is cleared.
        Returns false, changing nothing, when the file could not be written. Callers pass only
        a file the user chose in the save dialog or one that canResave accepts.
    */
    bool savePresetToFile (const juce::File& file, bool reload);

    /** "Save": writes over the current preset when it is dirty and can be resaved, after
        asking through overwriteConfirmationHook when one is set. The deferred write happens
        only while the current preset and its dirty flag are still those asked about.
    */
    void resaveCurrentPreset();

    /** "Save as": asks for a file (saveAsFileChooser, else an asynchronous juce::FileChooser)
        and saves there; returns at once.
    */
    void savePresetAs (bool reload);

    /** Whether "Save" may write over this file: an existing, writable file in the USER bank. */
    bool canResave (const juce::File& file) const;

    /** Where the save-as dialog starts: the last save-as folder, else the current user
        preset's folder, else the USER bank.
    */
    juce::File getSaveAsStartFolder() const;

    //==============================================================================
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ListenerList<Listener> listeners;
    PluginProcessor& processor;
    const juce::File factoryFolder, userFolder, designerFolder;
    const juce::File initPresetFile;
    const juce::String presetExtension;
    /** Full path of the current preset file; empty when there is none. Read from any thread. */
    AtomicString currentPresetPath;
    std::atomic<bool> dirty { false };
    juce::File lastSaveAsFolder;
    /** True while a preset file is being applied. */
    std::atomic<bool> loading { false };
    /** Asks before a save writes over a file. Only one question is out at a time: a request
        made meanwhile waits and is asked once the answer has come, which is when the save
        action handed over (run or not) has been released by the hook.
    */
    OverwriteConfirmationHook overwriteConfirmationHook;
    /** Replaces the save-as dialog when set (tests, hosts without dialogs). */
    SaveAsFileChooser saveAsFileChooser;

    /** True from handing a question to overwriteConfirmationHook until its answer. */
    bool isAwaitingOverwriteAnswer() const noexcept { return awaitingOverwriteAnswer; }
    /** Requests waiting for the question before them to be answered. */
    int getNumWaitingSaveRequests() const noexcept { return (int) waitingSaveRequests.size(); }

private:
    void saveAsChosen (juce::File chosen, bool reload);
    /** Hands the question to the hook, or queues the request while another question is out. */
    void askBeforeSaving (const juce::String& presetName, std::function<void()> save, std::function<void()> request);
    void overwriteAnswerReceived();

    void timerCallback() override;
    static bool mayCallListeners() noexcept;
    void callDirtyChanged();
    void callStateReplaced();

    std::atomic<bool> dirtyNotificationPending { false };
    std::atomic<bool> stateReplacedPending { false };
    bool awaitingOverwriteAnswer = false;
    std::deque<std::function<void()>> waitingSaveRequests;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsManager)

    JUCE_DECLARE_NON_COPYABLE (PresetsManager)
};

} // namespace vn::pluginCore
