#include "ModuleLifetime.h"

#include "JuceMessageLoopAndManager.h"
#include "MessageThread.h"
#include "PluginCodeGate.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace vn::hostBoundary
{
namespace
{
    struct ModuleLifetime
    {
        ModuleLifetime()
        {
            // The last module exit's thread may still be on its way back from the host.
            if (! messageThread->isRunning())
                messageThread->start();
        }

        /*  The messages the stopped message thread left go first, on the thread that ends JUCE (the
        module's exit, or the message thread itself once back from the host), which JUCE's shutdown
        takes as its message thread: JUCE would drop them unrun, and delete what waits for them (an
        AsyncUpdater with its update pending) on a thread that is not the message thread. No
        instance is left, so none of them calls the host. A thread started again meanwhile serves
        them itself.
    */
        ~ModuleLifetime()
        {
            const ScopedPluginCodeEntry entry;

            if (! messageThread->isRunning())
            {
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
                juce::dispatchNextMessageOnSystemQueue (true);
            }
        }

        juce::ScopedJuceInitialiser_GUI libraryInitialiser;
        juce::SharedResourcePointer<MessageThread> messageThread;
    };

    // Ended by the module's exit alone, never by a static destructor, which could run after what the
    // thread uses is gone.
    std::mutex moduleLifetimeLock;
    ModuleLifetime* moduleLifetime = nullptr;
} // namespace

void startModuleLifetime()
{
    const std::lock_guard<std::mutex> lock { moduleLifetimeLock };

    if (moduleLifetime == nullptr)
        moduleLifetime = new ModuleLifetime();
}

void endModuleLifetime()
{
    const auto ending = [] {
        const std::lock_guard<std::mutex> lock { moduleLifetimeLock };
        return std::exchange (moduleLifetime, nullptr);
    }();

    if (ending == nullptr)
        return;

    if (ending->messageThread->endOrHandOver ([ending] { delete ending; }))
    {
        delete ending;
        return;
    }

    Dl_info library {};

    if (dladdr (reinterpret_cast<void*> (&endModuleLifetime), &library) != 0 && library.dli_fname != nullptr)
        dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace vn::hostBoundary
