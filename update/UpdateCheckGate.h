#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

namespace vn::pluginCore
{

/** Decides whether an editor may start an update check now.

    At most one attempt per day on the whole machine, counted from the last attempt recorded
    in a small per-user gate file, and at most one check at a time inside the process. It never
    touches the network. One gate is shared by every editor in the process (getInstance).
*/
class UpdateCheckGate
{
public:
    /** Attempts closer together than this are refused. */
    static constexpr juce::int64 minimumIntervalMs = 86400000;

    struct Config
    {
        /** Source of the current time; an empty function falls back to the system clock. */
        std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };
        /** Folder of the gate file; empty selects the user's settings folder for the maker and name. */
        juce::File folder;
        /** Application name: the gate file's stem and its default folder's last component. */
        juce::String name;
        /** The maker's folder under the user's settings folder. */
        juce::String makerFolder;
    };

    /** Permission to run one check. Resetting or destroying an engaged holder releases the
        gate once; it does not keep the gate alive, so reset it before dropping the gate.
    */
    class Holder
    {
    public:
        Holder (Holder&& other) noexcept;
        Holder& operator= (Holder&& other) noexcept;
        ~Holder();

        /** Releases the gate if this holder still holds it; later calls do nothing. */
        void reset() noexcept;
        bool isHeld() const noexcept { return gate != nullptr; }

    private:
        friend class UpdateCheckGate;
        explicit Holder (UpdateCheckGate& gateToHold) noexcept
            : gate (&gateToHold)
        {}

        UpdateCheckGate* gate = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Holder)
    };

    explicit UpdateCheckGate (Config configToUse);
    ~UpdateCheckGate();

    /** The process-wide gate: the live one when some caller still holds it (the given
        configuration is then ignored), else a new one built from the configuration.
    */
    static std::shared_ptr<UpdateCheckGate> getInstance (Config configToUse);

    /** A holder when a check may start now, after the attempt time has been recorded in the
        gate file; nothing when a check is running in this process, the last recorded attempt
        is less than a day old, another process is deciding at this moment, or the gate file
        cannot be written.
    */
    std::optional<Holder> tryAcquire();

    juce::File getGateFile() const;

    /** The name of the inter-process lock that guards a gate file. */
    static juce::String getLockNameFor (const juce::File& gateFile);

    const Config& getConfig() const noexcept { return config; }

private:
    void release() noexcept;
    juce::int64 now() const;
    juce::int64 readLastAttemptTime() const;

    const Config config;

    juce::CriticalSection lock;
    bool active = false;
    bool loaded = false;
    juce::int64 cachedLastAttemptTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheckGate)
};

} // namespace vn::pluginCore
