#pragma once

#include "HostEchoFilter.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vn::hostBoundary
{
/** The plug-in's parameters as an LV2 host's control ports: what the host sets there, and what
    the plug-in's own changes tell the host through its UI.

    The processor keeps its own values; a port holds the host's. A port's value is taken when the
    host changes it, from the block in which it changes, unless it echoes a value the plug-in
    reported (HostEchoFilter): so a value that stays where it was undoes no preset, randomise or
    undo made in the plug-in. At its first block an instance takes each port's value that is not
    the port's declared default, as hosts that keep no state (Audacity, GStreamer, lv2file) set
    them before it; a port left at its default leaves the plug-in's own value, such as the
    default preset it started with. After a state restore, the values the ports hold at the next
    block are the host's copies of older ones (Ardour stores both and restores both): the state
    wins, and only later changes count.

    The host hears the plug-in's changes as patch:Set events on the atom output and as the UI's port
    writes, the only way LV2 gives a plug-in to set an input port. A change schedules its report
    with a flag of its parameter's; the thread that runs the instance takes the flags and reports
    the values the parameters have then, to both at once, so that the echo filter knows each report
    before the host can send it back, and a report settles every edit it carries. The UI writes
    them from its idle call on the host's UI thread, inside the host's touch gestures (ui:touch),
    which is how a host records automation from them.
*/
class ParameterPorts
{
public:
    /** The ports' declared defaults (plain), a value a parameter. */
    explicit ParameterPorts (std::vector<float> declaredDefaults);

    size_t size() const noexcept { return numParameters; }

    //==============================================================================
    // The host's values, on the thread that runs the instance.

    /** True when the host's `value` (plain) for the parameter echoes a report (see HostEchoFilter). */
    bool isEcho (size_t parameter, float value) noexcept
    {
        return echoes.isEcho (parameter, value, reportWaits (parameter));
    }

    /** Calls set (index, plainValue) for each port whose value the host has changed since the
        last block (from its declared default, at the first block), unless the value is an echo.
        `values` holds a pointer per parameter, null for a port the host left unconnected. No
        value that is not a number is taken.
    */
    template <typename Set>
    void takeHostValues (const float* const* values, Set&& set) noexcept
    {
        const auto asTheyAre = portsHoldStoredValues.exchange (false, std::memory_order_acq_rel);

        for (size_t i = 0; i < numParameters; ++i)
        {
            if (values[i] == nullptr)
                continue;

            const auto value = *values[i];

            if (std::isnan (value) || value == lastHostValues[i])
                continue;

            lastHostValues[i] = value;

            if (! asTheyAre && ! isEcho (i, value))
                set (i, value);
        }
    }

    /** On the thread that restores a state, which never runs beside the instance: the values the
        ports hold at the next block are no change of the host's.
    */
    void stateRestored() noexcept { portsHoldStoredValues.store (true, std::memory_order_release); }

    //==============================================================================
    // The plug-in's changes, for the host.

    /** On the thread that changes the parameter, for a change that is not the host's: its value
        changed, or a gesture began or ended. Each schedules a report.
    */
    void valueChanged (size_t parameter) noexcept;
    void gestureBegan (size_t parameter) noexcept;
    void gestureEnded (size_t parameter) noexcept;

    /** What a report tells of a parameter: its value (plain) when it is new, and whether a gesture
        began or ended since the last one.
    */
    struct Report
    {
        bool parameterValue, gestureBegin, gestureEnd;
        float plainValue;
    };

    /** On the thread that runs the instance, after the host's values: takes the changes to report,
        for the atom output when `toOutput` (write (index, report)) and for the UI while one is
        open; with neither, they wait. plainValue (index) reads a parameter's value. A UI that
        opened since the last block is told every value, which may be newer than its host's copies.
    */
    template <typename PlainValue, typename Write>
    void takeReports (bool toOutput, PlainValue&& plainValue, Write&& write)
    {
        const auto toUi = isUiOpen();

        if (! toOutput && ! toUi)
            return;

        if (uiWantsEveryValue.exchange (false, std::memory_order_acq_rel) && toUi)
        {
            for (size_t i = 0; i < numParameters; ++i)
            {
                const auto value = plainValue (i);
                echoes.reported (i, value);
                reportToUi (i, value, true, false);
            }
        }

        for (size_t i = 0; i < numParameters; ++i)
        {
            if (pending[i].load (std::memory_order_relaxed) == 0)
                continue;

            const auto bits = pending[i].exchange (0, std::memory_order_acq_rel);
            const auto changed = (bits & valueBit) != 0;
            const Report report { changed, (bits & begunBit) != 0, (bits & endedBit) != 0, changed ? plainValue (i) : 0.0f };

            if (changed)
                echoes.reported (i, report.plainValue);

            if (toUi)
                reportToUi (i, report.plainValue, changed, report.gestureBegin || report.gestureEnd);

            if (toOutput)
                write (i, report);
        }
    }

    /** On the host's UI thread, while a UI is open. */
    void uiOpened() noexcept;
    void uiClosed() noexcept;

    /** On the host's UI thread: what the UI tells the host of each parameter reported since its
        last call, in order: touch (parameter, true) when a gesture begins, write (parameter,
        plainValue), touch (parameter, false) when the gesture is over.
    */
    template <typename Touch, typename Write>
    void forEachReport (Touch&& touch, Write&& write)
    {
        for (size_t i = 0; i < numParameters; ++i)
        {
            const auto bits = forUi[i].bits.exchange (0, std::memory_order_acquire);

            if (bits == 0)
                continue;

            const auto open = forUi[i].gestureOpen.load (std::memory_order_relaxed);

            if ((open || (bits & gestureBit) != 0) && ! touching[i])
            {
                touching[i] = true;
                touch (i, true);
            }

            if ((bits & valueBit) != 0)
                write (i, forUi[i].value.load (std::memory_order_relaxed));

            if (! open && touching[i])
            {
                touching[i] = false;
                touch (i, false);
            }
        }
    }

    /** On the host's UI thread, as the UI closes: ends the gestures it has told the host of. */
    template <typename Touch>
    void endGestures (Touch&& touch)
    {
        for (size_t i = 0; i < numParameters; ++i)
        {
            if (touching[i])
            {
                touching[i] = false;
                touch (i, false);
            }
        }
    }

private:
    // A report for the UI: `newValue` says whether `plainValue` is a new value; `gestureMoved`,
    // whether a gesture began or ended since the last report.
    void reportToUi (size_t parameter, float plainValue, bool newValue, bool gestureMoved) noexcept;

    bool isUiOpen() const noexcept { return openUis.load (std::memory_order_acquire) > 0; }

    // An edit waits to be reported while its flag, which schedules the report, is set.
    bool reportWaits (size_t parameter) const noexcept
    {
        return (pending[parameter].load (std::memory_order_acquire) & valueBit) != 0;
    }

    // The flags that schedule a parameter's report.
    static constexpr std::uint32_t valueBit = 1, begunBit = 2, endedBit = 4;
    // The UI's mailbox bits.
    static constexpr std::uint32_t gestureBit = 2;

    struct Gestures
    {
        std::atomic<std::uint32_t> begun { 0 }, ended { 0 };
    };

    struct ForUi
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> gestureOpen { false };
        std::atomic<std::uint32_t> bits { 0 };
    };

    const size_t numParameters;
    HostEchoFilter echoes { numParameters };
    std::unique_ptr<std::atomic<std::uint32_t>[]> pending;
    std::vector<float> lastHostValues;
    std::atomic<bool> portsHoldStoredValues { false };
    std::unique_ptr<Gestures[]> gestures;
    std::unique_ptr<ForUi[]> forUi;
    std::atomic<int> openUis { 0 };
    std::atomic<bool> uiWantsEveryValue { false };
    // The UI's own: the gestures it has told the host of.
    std::vector<bool> touching;
};
} // namespace vn::hostBoundary
