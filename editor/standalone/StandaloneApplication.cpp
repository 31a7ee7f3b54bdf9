// The standalone program (the build sets JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP): JUCE's own
// application, with the window of StandaloneWindow instead of JUCE's StandaloneFilterWindow.

#include "editor/standalone/StandaloneLookAndFeel.h"
#include "editor/standalone/StandaloneWindow.h"

namespace vn::Zorch2
{

// Runs the plugin as a program of its own: it sets up the settings file, opens the window and
// takes everything down in order. A quit request saves the plugin state first and goes through
// only when no modal component is left open.
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Comes before the window, which is given a reference to it.
        lookAndFeel = std::make_unique<StandaloneLookAndFeel>();
        window = std::make_unique<StandaloneWindow> (getApplicationName(), *lookAndFeel, properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // The window was given both the settings and the look-and-feel, so it is destroyed before
        // the settings are saved and the look-and-feel is released.
        window = nullptr;
        properties.saveIfNeeded();
        lookAndFeel = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->getPluginHolder().savePluginState();

        // An open file chooser or dialog closes first; the request comes back once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Each retry passes through this method again and so saves the state again. The lambda
            // captures nothing and asks for the application afresh, as it may be gone after the
            // 100 ms.
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneLookAndFeel> lookAndFeel;
    std::unique_ptr<StandaloneWindow> window;
};

} // namespace vn::Zorch2

juce::JUCEApplicationBase* juce_CreateApplication();
// JUCE's startup code calls this to get the application object and takes ownership of it.
juce::JUCEApplicationBase* juce_CreateApplication() { return new vn::Zorch2::StandaloneApplication(); }
