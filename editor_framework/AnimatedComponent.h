#pragma once

#include "ComponentMouseAnimator.h"

#include <utility>

namespace vn::pluginCore
{

/** A component of type T with its own mouse animator. The owner attaches the animator when it
    wants hover and press feedback. */
template <typename T>
class AnimatedComponent : public T,
                          public GenericComponentAnimator
{
public:
    template <typename... Args>
    explicit AnimatedComponent (Args&&... args)
        : T (std::forward<Args> (args)...)
    {}
};

} // namespace vn::pluginCore
