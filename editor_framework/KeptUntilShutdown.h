#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace vn::pluginCore
{

/** Keeps an object alive until JUCE shuts down (in a plug-in: once the process has no instance
    left), so that what every editor shares is made once per process, not at each open.
*/
inline void keepUntilShutdown (std::shared_ptr<const void> object)
{
    struct Keeper : juce::DeletedAtShutdown
    {
        explicit Keeper (std::shared_ptr<const void> o)
            : kept (std::move (o))
        {}

        std::shared_ptr<const void> kept;
    };

    new Keeper (std::move (object));
}

} // namespace vn::pluginCore
