#include "ParameterPorts.h"

#include <utility>

namespace vn::hostBoundary
{
ParameterPorts::ParameterPorts (std::vector<float> declaredDefaults)
    : numParameters (declaredDefaults.size()),
      pending (new std::atomic<std::uint32_t>[numParameters]()),
      lastHostValues (std::move (declaredDefaults)),
      gestures (new Gestures[numParameters]),
      forUi (new ForUi[numParameters]),
      touching (numParameters, false)
{}

void ParameterPorts::valueChanged (size_t parameter) noexcept
{
    pending[parameter].fetch_or (valueBit, std::memory_order_release);
}

void ParameterPorts::gestureBegan (size_t parameter) noexcept
{
    gestures[parameter].begun.fetch_add (1, std::memory_order_release);
    pending[parameter].fetch_or (begunBit, std::memory_order_release);
}

void ParameterPorts::gestureEnded (size_t parameter) noexcept
{
    gestures[parameter].ended.fetch_add (1, std::memory_order_release);
    pending[parameter].fetch_or (endedBit, std::memory_order_release);
}

void ParameterPorts::reportToUi (size_t parameter, float plainValue, bool newValue, bool gestureMoved) noexcept
{
    // Whether a gesture is under way, counted after its flags were taken: an end counted here
    // and not in them comes with flags of its own, which a later report takes. Counted before,
    // an end taken in the flags would leave the gesture open for good.
    auto& g = gestures[parameter];
    auto& mailbox = forUi[parameter];
    mailbox.gestureOpen.store (g.begun.load (std::memory_order_acquire) != g.ended.load (std::memory_order_acquire),
                               std::memory_order_relaxed);

    if (newValue)
        mailbox.value.store (plainValue, std::memory_order_relaxed);

    const auto bits = (newValue ? valueBit : 0u) | (gestureMoved ? gestureBit : 0u);

    if (bits != 0)
        mailbox.bits.fetch_or (bits, std::memory_order_release);
}

void ParameterPorts::uiOpened() noexcept
{
    openUis.fetch_add (1, std::memory_order_acq_rel);
    // The host's copies may be older than the plug-in's values: the UI tells it all of them.
    uiWantsEveryValue.store (true, std::memory_order_release);
}

void ParameterPorts::uiClosed() noexcept
{
    openUis.fetch_sub (1, std::memory_order_acq_rel);
}
} // namespace vn::hostBoundary
