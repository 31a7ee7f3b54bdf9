/*
 * Grants or refuses an update check by going from cheap tests to costly ones: the running flag,
 * the cached attempt time, then the gate file under two locks. The attempt is written to the file
 * before permission is given, so a check that fails later still counts. The Holder handed out
 * points back at the gate, and letting go of it clears only the running flag, not the recorded
 * time.
 */
#include "update/UpdateCheckGate.h"

#include "core/PropertiesXmlFile.h"
#include "core/platform/PlatformFolders.h"
#include "update/DecimalNumbers.h"

#include <mutex>
#include <utility>

namespace vn::pluginCore
{

namespace
{
    const juce::Identifier lastAttemptTimeKey { "lastAttemptTime" };

    // The inter-process lock is a file lock, which POSIX keeps per process: two gates of one
    // process on the same file would both get it. This lock keeps them apart inside the process.
    std::mutex& gateFileLockInProcess()
    {
        static std::mutex lock;
        return lock;
    }

    // The stored time's leading number; text without one, or one beyond 64 bits, counts as never.
    juce::int64 parseStoredTime (const juce::String& text) { return decimal::parseLeadingInteger (text).value_or (0); }
} // namespace

//==============================================================================
UpdateCheckGate::Holder::Holder (Holder&& other) noexcept
    : gate (std::exchange (other.gate, nullptr))
{}

UpdateCheckGate::Holder& UpdateCheckGate::Holder::operator= (Holder&& other) noexcept
{
    // Without this test, moving a holder onto itself would release the gate it holds.
    if (this != &other)
    {
        reset();
        gate = std::exchange (other.gate, nullptr);
    }

    return *this;
}

UpdateCheckGate::Holder::~Holder() { reset(); }

void UpdateCheckGate::Holder::reset() noexcept
{
    // The pointer is emptied before the release, so a second reset() or the destructor finds null
    // and does nothing.
    if (auto* held = std::exchange (gate, nullptr))
        held->release();
}

//==============================================================================
UpdateCheckGate::UpdateCheckGate (Config configToUse)
    : config (std::move (configToUse))
{}

UpdateCheckGate::~UpdateCheckGate() = default;

std::shared_ptr<UpdateCheckGate> UpdateCheckGate::getInstance (Config configToUse)
{
    static juce::SpinLock instanceLock;
    // A weak pointer lets the gate die with its last user. The lock covers both lookup and
    // creation, so two callers at once cannot build two gates.
    static std::weak_ptr<UpdateCheckGate> instance;

    const juce::SpinLock::ScopedLockType scopedLock (instanceLock);

    if (auto existing = instance.lock())
        return existing;

    auto created = std::make_shared<UpdateCheckGate> (std::move (configToUse));
    instance = created;
    return created;
}

juce::int64 UpdateCheckGate::now() const
{
    return config.clock ? config.clock().toMilliseconds() : juce::Time::currentTimeMillis();
}

juce::File UpdateCheckGate::getGateFile() const
{
    const auto fileName = config.name + ".updatecheck";

    if (config.folder != juce::File())
        return config.folder.getChildFile (fileName);

    // The user's settings folder, beside the settings file.
    return platform::getUserSettingsFolder()
        .getChildFile (config.makerFolder)
        .getChildFile (config.name)
        .getChildFile (fileName);
}

juce::String UpdateCheckGate::getLockNameFor (const juce::File& gateFile)
{
    // The name depends on the full path alone, so processes that use the same gate file meet at
    // the same lock.
    return "VornakUpdateCheck_" + juce::String::toHexString (gateFile.getFullPathName().hashCode64());
}

juce::int64 UpdateCheckGate::readLastAttemptTime() const
{
    return parseStoredTime (PropertiesXmlFile::read (getGateFile()).getValue (lastAttemptTimeKey.toString(), "0"));
}

std::optional<UpdateCheckGate::Holder> UpdateCheckGate::tryAcquire()
{
    const juce::ScopedLock scopedLock (lock);

    if (active)
        return std::nullopt;

    const auto timeNow = now();

    const auto isDue = [timeNow] (juce::int64 lastAttempt) {
        // Written as a difference so that no stored value can overflow the sum.
        return lastAttempt < 1 || timeNow - lastAttempt >= minimumIntervalMs;
    };

    // Read without the file locks, for a quick refusal only; a grant needs the second reading
    // below.
    if (! loaded)
    {
        cachedLastAttemptTime = readLastAttemptTime();
        loaded = true;
    }

    if (! isDue (cachedLastAttemptTime))
        return std::nullopt;

    const auto file = getGateFile();
    // Neither lock is waited for: a caller that finds one taken is refused at once. This one is
    // held until the function returns, so it outlasts the inter-process lock.
    const std::unique_lock inProcess (gateFileLockInProcess(), std::try_to_lock);

    if (! inProcess.owns_lock())
        return std::nullopt;

    juce::InterProcessLock interProcess (getLockNameFor (file));

    if (! interProcess.enter (0))
        return std::nullopt;

    bool allowed = false;

    {
        // Read again under the locks, because another process may have recorded an attempt since
        // the cached reading.
        auto properties = PropertiesXmlFile::read (file);
        cachedLastAttemptTime = parseStoredTime (properties.getValue (lastAttemptTimeKey.toString(), "0"));
        loaded = true;

        if (isDue (cachedLastAttemptTime))
        {
            properties.setValue (lastAttemptTimeKey.toString(), juce::String (timeNow));

            // If the write fails, the cached time stays as read, so a later call may try again.
            if (properties.write (file))
            {
                cachedLastAttemptTime = timeNow;
                allowed = true;
            }
        }
    }

    interProcess.exit();

    if (! allowed)
        return std::nullopt;

    active = true;
    // Moving this temporary into the result leaves it empty, so its destructor does not release
    // the gate just taken.
    return Holder (*this);
}

void UpdateCheckGate::release() noexcept
{
    const juce::ScopedLock scopedLock (lock);
    active = false;
}

} // namespace vn::pluginCore
