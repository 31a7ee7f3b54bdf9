#include "presets/PresetsManager.h"

#include "core/ExternalText.h"
#include "core/PluginProcessor.h"
#include "presets/LoadPresetFileAction.h"
#include "presets/PresetFolders.h"

namespace vn::pluginCore
{

namespace
{
    // How often the message thread looks for a dirty change marked on another thread.
    constexpr int dirtyPollIntervalMs = 40;
} // namespace

PresetsManager::PresetsManager (PluginProcessor& processorToUse,
                                const juce::File& factory,
                                const juce::File& user,
                                const juce::File& designer,
                                const juce::File& initPreset,
                                const juce::String& extension)
    : processor (processorToUse),
      factoryFolder (factory),
      userFolder (user),
      designerFolder (designer),
      initPresetFile (initPreset),
      presetExtension (extension)
{
    for (const auto& folder : { factoryFolder, userFolder, designerFolder })
        (void) folder.createDirectory();
}

PresetsManager::~PresetsManager() { stopTimer(); }

void PresetsManager::addPresetsManagerListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.add (listener);

    if (! isTimerRunning())
        startTimer (dirtyPollIntervalMs);
}

void PresetsManager::removePresetsManagerListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.remove (listener);

    if (listeners.isEmpty())
        stopTimer();
}

bool PresetsManager::mayCallListeners() noexcept
{
    // The message thread, or a host's thread running the plug-in in its place. Asked without a
    // lock: the audio thread asks too, when it marks the state dirty.
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

void PresetsManager::notifyDirtyChanged()
{
    if (mayCallListeners())
    {
        dirtyNotificationPending = false;
        callDirtyChanged();
    }
    else
    {
        dirtyNotificationPending = true;
    }
}

void PresetsManager::notifyStateReplaced()
{
    if (mayCallListeners())
    {
        stateReplacedPending = false;
        callStateReplaced();
    }
    else
    {
        stateReplacedPending = true;
    }
}

void PresetsManager::timerCallback()
{
    if (stateReplacedPending.exchange (false))
        callStateReplaced();

    if (dirtyNotificationPending.exchange (false))
        callDirtyChanged();
}

void PresetsManager::callStateReplaced()
{
    listeners.call ([this] (Listener& listener) { listener.stateReplaced (*this); });
}

void PresetsManager::callDirtyChanged()
{
    const auto value = dirty.load();
    listeners.call ([this, value] (Listener& listener) { listener.dirtyChanged (*this, value); });
}

void PresetsManager::markDirty()
{
    auto expected = false;
    if (dirty.compare_exchange_strong (expected, true))
        notifyDirtyChanged();
}

void PresetsManager::setDirty (bool shouldBeDirty)
{
    if (dirty.exchange (shouldBeDirty) != shouldBeDirty)
        notifyDirtyChanged();
}

juce::File PresetsManager::getCurrentPresetFile() const
{
    const auto path = currentPresetPath.get();
    return path.isEmpty() ? juce::File() : juce::File (path);
}

void PresetsManager::loadPresetFile (const juce::File& presetFile, juce::UndoManager* undoManager)
{
    if (undoManager != nullptr)
    {
        // The state is taken before the new transaction opens: taking it brings the parameter
        // tree up to date, and edits not yet recorded belong to the transaction before.
        auto previousState = processor.createStateXml (false);
        undoManager->beginNewTransaction();
        undoManager->perform (new LoadPresetFileAction (processor, *this, presetFile, currentPresetPath.get(),
                                                        std::move (previousState)));
        return;
    }

    loading = true;

    // Only a state of this plug-in becomes the current preset: any other file, parseable or
    // not, leaves everything as it was.
    const auto xml = parseXmlFile (presetFile);

    if (xml == nullptr || ! processor.isStateOfThisPlugin (*xml))
    {
        loading = false;
        return;
    }

    currentPresetPath.set (presetFile.getFullPathName());
    processor.restoreStateFromXml (*xml, false);
    processor.resetABSlots();

    if (dirty.exchange (false))
        notifyDirtyChanged();

    listeners.call ([this, &presetFile] (Listener& listener) { listener.presetChanged (*this, presetFile); });

    loading = false;
}

//==============================================================================
bool PresetsManager::canResave (const juce::File& file) const
{
    return file != juce::File() && file.existsAsFile() && file.isAChildOf (userFolder) && file.hasWriteAccess();
}

bool PresetsManager::savePresetToFile (const juce::File& file, bool reload)
{
    // The file was chosen by the user (save dialog) or checked by canResave: it is written
    // where it is, inside a bank or not.
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto xml = processor.createStateXml (false);

    // writeTo goes through a temporary file, so a failed write leaves the old file whole;
    // the preset then stays current and dirty as it was.
    if (xml == nullptr || ! xml->writeTo (file))
        return false;

    currentPresetPath.set (file.getFullPathName());

    if (reload)
        loadPresetFile (file, &processor.undoManager);
    else
        setDirty (false);

    return true;
}

void PresetsManager::resaveCurrentPreset()
{
    if (! dirty.load())
        return;

    const auto file = getCurrentPresetFile();

    if (! canResave (file))
        return;

    if (! overwriteConfirmationHook)
    {
        savePresetToFile (file, false);
        return;
    }

    // The answer comes later: a preset loaded (or saved) meanwhile must not be overwritten
    // with the state of another one.
    const auto askedPath = file.getFullPathName();
    askBeforeSaving (
        file.getFileNameWithoutExtension(),
        [this, file, askedPath] {
        if (currentPresetPath.get() == askedPath && dirty.load())
            savePresetToFile (file, false);
        },
        [this] { resaveCurrentPreset(); });
}

namespace
{
    /** Lives as long as the save action handed to the overwrite question: once the question
        lets go of it, answered or dismissed, the manager hears that the question is over. */
    struct OverwriteAnswerToken
    {
        explicit OverwriteAnswerToken (std::function<void()> onReleased)
            : released (std::move (onReleased))
        {}
        ~OverwriteAnswerToken() { released(); }
        std::function<void()> released;
    };
} // namespace

void PresetsManager::askBeforeSaving (const juce::String& presetName,
                                      std::function<void()> save,
                                      std::function<void()> request)
{
    if (awaitingOverwriteAnswer)
    {
        // Neither dropped nor asked on top of the open question: asked again after its answer.
        waitingSaveRequests.push_back (std::move (request));
        return;
    }

    awaitingOverwriteAnswer = true;

    auto token = std::make_shared<OverwriteAnswerToken> ([weak = juce::WeakReference<PresetsManager> (this)] {
        if (weak != nullptr)
            weak->overwriteAnswerReceived();
    });

    overwriteConfirmationHook (presetName, [token, save = std::move (save)] { save(); });
}

void PresetsManager::overwriteAnswerReceived()
{
    awaitingOverwriteAnswer = false;

    if (waitingSaveRequests.empty())
        return;

    // Asked afresh once the code that released the question has returned.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetsManager> (this)] {
        if (weak == nullptr)
            return;

        // Without a hook the editor that would ask is gone: what waited was never confirmed.
        if (! weak->overwriteConfirmationHook)
        {
            weak->waitingSaveRequests.clear();
            return;
        }

        while (weak != nullptr && ! weak->waitingSaveRequests.empty() && ! weak->awaitingOverwriteAnswer)
        {
            auto request = std::move (weak->waitingSaveRequests.front());
            weak->waitingSaveRequests.pop_front();
            request();
        }
    });
}

juce::File PresetsManager::getSaveAsStartFolder() const
{
    if (lastSaveAsFolder.isDirectory())
        return lastSaveAsFolder;

    if (const auto current = getCurrentPresetFile(); current.existsAsFile() && current.isAChildOf (userFolder))
        return current.getParentDirectory();

    return userFolder;
}

void PresetsManager::savePresetAs (bool reload)
{
    const auto wildcard = "*" + presetExtension;
    auto onChosen = [this, reload] (const juce::File& chosen) { saveAsChosen (chosen, reload); };

    if (saveAsFileChooser)
    {
        saveAsFileChooser (getSaveAsStartFolder(), wildcard, std::move (onChosen));
        return;
    }

    fileChooser = std::make_unique<juce::FileChooser> ("save...", getSaveAsStartFolder(), wildcard, true);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
}

void PresetsManager::saveAsChosen (juce::File chosen, bool reload)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Only files with the extension are listed as presets; a dialog that does not add it
    // has also not warned about a file of that full name.
    auto askBeforeOverwriting = false;

    // Not getSiblingFile: it takes a name that starts with "~" for a path in a home folder.
    if (! chosen.hasFileExtension (presetExtension))
    {
        chosen = getChildFileLiterally (chosen.getParentDirectory(), chosen.getFileName() + presetExtension);
        askBeforeOverwriting = chosen.exists();
    }

    if (chosen.isAChildOf (userFolder))
        lastSaveAsFolder = chosen.getParentDirectory();

    if (askBeforeOverwriting && overwriteConfirmationHook)
        askBeforeSaving (
            chosen.getFileNameWithoutExtension(), [this, chosen, reload] { savePresetToFile (chosen, reload); },
            [this, chosen, reload] {
            saveAsChosen (getChildFileLiterally (chosen.getParentDirectory(), chosen.getFileNameWithoutExtension()),
                          reload);
            });
    else
        savePresetToFile (chosen, reload);
}

} // namespace vn::pluginCore
