/*
 * Exercises the gate that lets one update check through per interval, however many gates or
 * processes ask. A fixture supplies a temporary folder and a clock that the test sets by hand. A
 * test seeds or inspects the stored time on disk, asks tryAcquire() for a Holder, and compares the
 * answer with what the file then contains. Two things can refuse an attempt, a Holder still alive
 * and a recent stored time, so the tests move the clock or drop the Holder to tell them apart. The
 * last tests start real child processes that compete for the same gate file.
 */
#include "TestEnvironment.h"

#include "core/ExternalText.h"
#include "update/UpdateCheckGate.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vn::test;
using vn::pluginCore::UpdateCheckGate;

namespace
{

// Taken from the gate itself, so the cases one millisecond either side of the limit stay there if
// the interval changes.
constexpr juce::int64 day = UpdateCheckGate::minimumIntervalMs;
// The case tables repeat this value as the text "1700000000000", so the two have to change
// together.
constexpr juce::int64 t0 = 1700000000000;

// Gate files as JUCE's own properties files write them, which earlier versions of the gate used.
juce::PropertiesFile::Options juceXmlProperties()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off JUCE's timed saving; the helpers write when they call save().
    options.millisecondsBeforeSaving = -1;
    return options;
}

// JUCE keeps the inter-process lock's file in /var/tmp (or /tmp); the tests' gate files are
// throw-away, so their lock files go with them.
void removeLockFileOf (const juce::File& gateFile)
{
    // Both candidate folders are tried, and deleting a file that does not exist does no harm.
    for (const auto* folder : { "/var/tmp", "/tmp" })
        juce::File (folder).getChildFile (UpdateCheckGate::getLockNameFor (gateFile)).deleteFile();
}

// Gates made here read the fixture's clock through a captured pointer, so they must not outlive
// the test object.
class GateTest : public ::testing::Test
{
protected:
    // Runs while the folder member still exists, so the paths can be built. The lock name is
    // derived from the gate file's path, so the nested file used by FileAndLockNames has a lock
    // file of its own to remove.
    ~GateTest() override
    {
        removeLockFileOf (gateFile());
        removeLockFileOf (folder / "not/yet/there/Zorch2.updatecheck");
    }

    // The clock is read anew whenever the gate asks for the time, so assigning to clock also moves
    // time for gates that already exist.
    UpdateCheckGate makeGate() const
    {
        return UpdateCheckGate ({ [this] { return juce::Time (clock); }, folder.get(), "Zorch2", "Vornak" });
    }

    juce::File gateFile() const { return folder / "Zorch2.updatecheck"; }

    // A failed assertion here leaves just this helper, not the calling test, though the failure is
    // still reported.
    void writeStored (const juce::String& value) const
    {
        juce::PropertiesFile file (gateFile(), juceXmlProperties());
        file.setValue ("lastAttemptTime", value);
        ASSERT_TRUE (file.save());
    }

    // Opens the file anew on each call, so the result is what is on disk and not what a gate
    // remembers. A missing key gives an empty string.
    juce::String readStored (const juce::String& key = "lastAttemptTime") const
    {
        const juce::PropertiesFile file (gateFile(), juceXmlProperties());
        return file.getValue (key);
    }

    ScopedTempFolder folder;
    juce::int64 clock = t0;
};

} // namespace

TEST_F (GateTest, AllowsOneAttemptPerDayCountedFromTheStoredTime)
{
    struct Case
    {
        const char* stored;
        juce::int64 now;
        bool allowed;
    };

    // With t0 stored, t0 + day - 1 is one millisecond too early and t0 + day is the first moment
    // allowed. Zero, negative, empty and non-numeric values count as no earlier attempt.
    const Case cases[] = {
        { "1700000000000", t0 + day - 1, false },
        { "1700000000000", t0 + day, true },
        { "1700000000000", t0 + 5 * day, true },
        { "1700000000000", t0 - 1, false }, // stored time ahead of the clock
        { "0", t0, true },
        { "-5", t0, true },
        { "", t0, true },
        { "soon", t0, true },
        { "1700000000000xyz", t0 + day - 1, false }, // the leading number counts
        // Beyond 64 bits: no overflowed value may lock the check out for ever.
        { "99999999999999999999999", t0, true },
        { "9223372036854775807", t0, false },
        { "-9223372036854775808", t0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("stored ") + c.stored + " now " + juce::String (c.now));
        writeStored (c.stored);
        clock = c.now;

        // A new gate per case, because a gate also remembers its own last attempt and would carry
        // it into the next row. The holder is declared after the gate and so is destroyed before
        // it.
        auto gate = makeGate();
        const auto holder = gate.tryAcquire();

        EXPECT_EQ (holder.has_value(), c.allowed);
        // A refusal must leave the stored text exactly as it was, including the trailing "xyz"; a
        // permission replaces it with the current time.
        EXPECT_EQ (readStored(), c.allowed ? juce::String (c.now) : juce::String (c.stored));
    }
}

TEST_F (GateTest, RecordsTheAttemptTimeAndKeepsOtherKeys)
{
    {
        // The inner scope ends this object's life before the gate works on the same file.
        juce::PropertiesFile file (gateFile(), juceXmlProperties());
        file.setValue ("somethingElse", "kept");
        ASSERT_TRUE (file.save());
    }

    auto gate = makeGate();
    ASSERT_TRUE (gate.tryAcquire().has_value());

    EXPECT_EQ (readStored(), juce::String (t0));
    EXPECT_EQ (readStored ("somethingElse"), "kept");

    // JUCE's XML storage: a PROPERTIES root with one VALUE per key.
    const auto xml = juce::parseXML (gateFile());
    // Parsed as plain XML instead of through PropertiesFile, which pins the format on disk and not
    // just that it can be read back.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    EXPECT_NE (xml->getChildByAttribute ("name", "lastAttemptTime"), nullptr);
}

TEST_F (GateTest, ADamagedGateFileIsReadSafelyAndWrittenBackWellFormed)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> content;
        bool due; // no recent time is readable in what is left
    };

    // A std::string built from a literal stops at the first zero byte, so zero and non-ASCII bytes
    // are passed separately in the tail.
    const auto text = [] (std::string s, std::initializer_list<std::uint8_t> tail = {}) {
        std::vector<std::uint8_t> bytes (s.begin(), s.end());
        bytes.insert (bytes.end(), tail);
        return bytes;
    };

    // In the first row the time can be seen in the text, but the document breaks off inside a
    // UTF-8 character, so it does not count. The second row is complete XML, so its time is found
    // and the attempt refused.
    const Case cases[] = {
        { "cut after a lead byte",
          text (R"(<PROPERTIES><VALUE name="lastAttemptTime" val="1700000000000"/><VALUE name="x" val=")", { 0xf0 }),
          true },
        { "a processing instruction before text",
          text (R"(<PROPERTIES><?x?>text<VALUE name="lastAttemptTime" val="1700000000000"/></PROPERTIES>)"), false },
        { "not XML", text ("PROP", { 0, 1, 2, 0xff }), true },
        { "a value that is XML",
          text (R"(<PROPERTIES><VALUE name="lastAttemptTime"><a b="&amp;"/></VALUE></PROPERTIES>)"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (gateFile().replaceWithData (c.content.data(), c.content.size()));
        // One millisecond past the time in the contents: recent enough to be refused where that
        // time is readable, and different from it, so a stored t0 + 1 proves that the gate wrote
        // the file.
        clock = t0 + 1;

        auto gate = makeGate();
        EXPECT_EQ (gate.tryAcquire().has_value(), c.due);

        if (c.due)
        {
            // The raw bytes are checked before the file is parsed, since a reader might tolerate
            // damage that was carried over.
            juce::MemoryBlock stored;
            ASSERT_TRUE (gateFile().loadFileAsData (stored));
            EXPECT_TRUE (vn::pluginCore::isWellFormedText (stored.getData(), stored.getSize()));
            EXPECT_EQ (readStored(), juce::String (t0 + 1));
        }
    }

    // Input that once made JUCE's properties reader copy from a null pointer.
    const auto finding =
        juce::File (ZORCH2_SOURCE_DIR)
            .getChildFile ("tests/fuzz/corpus/settings_file/undefined-behaviour-in-reserialising.settings");
    ASSERT_TRUE (finding.copyFileTo (gateFile()));
    auto gate = makeGate();
    EXPECT_TRUE (gate.tryAcquire().has_value());
    // The clock still stands at t0 + 1 from the last pass of the loop.
    EXPECT_EQ (readStored(), juce::String (t0 + 1));
}

TEST_F (GateTest, OneCheckAtATimeAndTheHolderReleasesOnce)
{
    auto gate = makeGate();
    auto holder = gate.tryAcquire();
    ASSERT_TRUE (holder.has_value());

    // Held: refused even when a day has passed.
    clock += 2 * day;
    // The recorded attempt is two days old by now, so the living holder is the sole reason to
    // refuse.
    EXPECT_FALSE (gate.tryAcquire().has_value());

    // Moving the holder keeps the one permission; the moved-from one releases nothing.
    auto moved = std::move (*holder);
    // The arrow calls reset() on the Holder inside the optional; the optional itself stays
    // engaged. That Holder has been moved from, so the permission stays with moved.
    holder->reset();
    EXPECT_FALSE (gate.tryAcquire().has_value());

    // Releasing twice must be harmless. The attempt that follows succeeds because the permission
    // is free and the clock is two days past the first attempt.
    moved.reset();
    moved.reset();
    auto again = gate.tryAcquire();
    EXPECT_TRUE (again.has_value());

    // Move-assigning over an engaged holder releases the old one first.
    std::optional<UpdateCheckGate::Holder> kept;
    kept = std::move (again);
    // After the move, again still contains a moved-from Holder; destroying it must not give up
    // what kept now owns.
    again.reset();
    EXPECT_FALSE (gate.tryAcquire().has_value());
    kept.reset();

    // The clock reaches t0 + 4 days, two days after the last recorded attempt, so success here
    // shows that kept gave the permission back.
    clock += 2 * day;
    auto third = gate.tryAcquire();
    ASSERT_TRUE (third.has_value());
    clock += 3 * day;
    EXPECT_FALSE (gate.tryAcquire().has_value()); // still held by third
}

TEST_F (GateTest, WithinADayTheProcessRefusesWithoutReadingTheFile)
{
    auto gate = makeGate();
    // The returned holder is a temporary that dies with this statement, so the refusals below come
    // from the time and not from a held permission.
    ASSERT_TRUE (gate.tryAcquire().has_value());

    // Gone or rewritten, the file is not read again before a day has passed.
    ASSERT_TRUE (gateFile().deleteFile());
    clock += day - 1;
    EXPECT_FALSE (gate.tryAcquire().has_value());
    // A refused attempt does not recreate the file either.
    EXPECT_FALSE (gateFile().exists());

    // But it is read again under the lock before any write: another process's newer attempt counts.
    writeStored (juce::String (t0 + day - 10));
    // By the gate's own memory of t0 exactly one day has passed, which would allow the attempt.
    // The file says t0 + day - 10, just 10 ms ago, and that wins.
    clock = t0 + day;
    EXPECT_FALSE (gate.tryAcquire().has_value());
    EXPECT_EQ (readStored(), juce::String (t0 + day - 10));

    // Exactly one day after the stored t0 + day - 10, so the attempt is allowed again.
    clock = t0 + 2 * day - 10;
    EXPECT_TRUE (gate.tryAcquire().has_value());
}

TEST_F (GateTest, TwoGatesOfOneProcessOnOneFileGiveOnePermission)
{
    auto first = makeGate();
    auto second = makeGate();

    // Both results stay alive to the end, so the second gate asks while the first still holds the
    // permission.
    const auto a = first.tryAcquire();
    const auto b = second.tryAcquire();

    EXPECT_TRUE (a.has_value());
    EXPECT_FALSE (b.has_value());
}

TEST_F (GateTest, AnUnwritableGateFileRefusesAndStaysUnchanged)
{
    // Root may write anywhere, so the file's place is taken by a folder.
    ASSERT_TRUE (gateFile().createDirectory());
    auto gate = makeGate();
    EXPECT_FALSE (gate.tryAcquire().has_value());
    // Asked again to show that a failed attempt leaves the answer as it was.
    EXPECT_FALSE (gate.tryAcquire().has_value());
    EXPECT_TRUE (gateFile().isDirectory());

    // Root ignores file permission bits, so the read-only case can be tested just as an ordinary
    // user.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (gateFile().deleteRecursively());
        // A stored time of 5 is long past, so the attempt would be due if the file could be
        // written.
        writeStored ("5");
        ASSERT_TRUE (gateFile().setReadOnly (true));
        auto other = makeGate();
        EXPECT_FALSE (other.tryAcquire().has_value());
        EXPECT_EQ (readStored(), "5");
        gateFile().setReadOnly (false);
    }
}

TEST_F (GateTest, AnEmptyClockDoesNotThrow)
{
    // Calling an empty std::function throws std::bad_function_call, so the gate has to do without
    // it and take the system time.
    UpdateCheckGate gate ({ {}, folder.get(), "Zorch2", "Vornak" });
    std::optional<UpdateCheckGate::Holder> holder;
    EXPECT_NO_THROW (holder = gate.tryAcquire());
    EXPECT_TRUE (holder.has_value());

    const auto stored = readStored().getLargeIntValue();
    // Within a minute of the real clock. Millisecond times of this size fit a double exactly, so
    // the casts lose nothing.
    EXPECT_NEAR ((double) stored, (double) juce::Time::currentTimeMillis(), 60000.0);
}

TEST_F (GateTest, FileAndLockNames)
{
    // The folder is created when the attempt is recorded.
    const auto nested = folder / "not/yet/there";
    UpdateCheckGate gate ({ [] { return juce::Time (t0); }, nested, "Zorch2", "Vornak" });
    EXPECT_EQ (gate.getGateFile(), nested.getChildFile ("Zorch2.updatecheck"));
    EXPECT_TRUE (gate.tryAcquire().has_value());
    EXPECT_TRUE (nested.getChildFile ("Zorch2.updatecheck").existsAsFile());

    // Without a folder: beside the settings file, in the user's settings folder.
    const UpdateCheckGate defaultGate ({ {}, {}, "Zorch2", "Vornak" });
    // This gate is asked for its path and nothing else, so no attempt is recorded in the settings
    // folder.
    EXPECT_EQ (defaultGate.getGateFile(), getTestHome().getChildFile ("user-config/Vornak/Zorch2/Zorch2.updatecheck"));

    // The hash of the path, as unsigned hexadecimal: stable across processes.
    EXPECT_EQ (UpdateCheckGate::getLockNameFor (juce::File ("/a")), "VornakUpdateCheck_12ec");
    EXPECT_EQ (UpdateCheckGate::getLockNameFor (juce::File ("/tmp/Zorch2.updatecheck")),
               "VornakUpdateCheck_"
                   + juce::String::toHexString (juce::String ("/tmp/Zorch2.updatecheck").hashCode64()));
}

TEST (UpdateCheckGateInstance, OneGatePerProcessWhileSomeoneHoldsIt)
{
    const UpdateCheckGate::Config config { {}, {}, "Zorch2", "Vornak" };
    auto first = UpdateCheckGate::getInstance (config);
    // While an instance is alive its configuration stands, and the one passed here is ignored.
    auto second = UpdateCheckGate::getInstance ({ {}, juce::File ("/elsewhere"), "Other", "Maker" });
    EXPECT_EQ (first, second);
    EXPECT_EQ (second->getConfig().name, "Zorch2");

    // A raw pointer does not keep the gate alive; after first lets go, second is what does. Once
    // that is released too, the next call builds a gate from its own configuration.
    const auto* old = first.get();
    first.reset();
    EXPECT_EQ (second.get(), old);
    second.reset();

    const auto fresh = UpdateCheckGate::getInstance ({ {}, {}, "Fresh", "Vornak" });
    EXPECT_EQ (fresh->getConfig().name, "Fresh");
}

//==============================================================================
namespace
{

struct ProbeResult
{
    juce::String output;
    bool finished = false;
};

// Adds child processes to the fixture, because a race between processes cannot be shown with gates
// inside one process.
class GateProcesses : public GateTest
{
protected:
    // Starts one probe per time and returns the results in the same order, so results[i] belongs
    // to times[i].
    std::vector<ProbeResult> runProbes (const std::vector<juce::int64>& times, bool startAtOnce = true)
    {
        // Created after the children are started, to set them off together. Tests that call this
        // more than once delete it in between, so the next batch gets a signal of its own.
        const auto startSignal = folder / "go";
        std::vector<std::unique_ptr<juce::ChildProcess>> children;

        for (auto time : times)
        {
            auto child = std::make_unique<juce::ChildProcess>();
            const juce::StringArray args { ZORCH2_GATE_PROBE, folder.get().getFullPathName(), juce::String (time),
                                           startSignal.getFullPathName() };
            // An ASSERT cannot be used in a function that returns a value, so a failed start is
            // recorded and the run goes on.
            EXPECT_TRUE (child->start (args));
            children.push_back (std::move (child));
        }

        if (startAtOnce)
            startSignal.create();

        std::vector<ProbeResult> results;

        for (auto& child : children)
        {
            ProbeResult result;
            result.finished = child->waitForProcessToFinish (20000);
            // The last line: a debug build of JUCE prints its version first.
            result.output =
                juce::StringArray::fromLines (child->readAllProcessOutput().trim()).strings.getLast().trim();
            results.push_back (result);
        }

        return results;
    }
};

} // namespace

TEST_F (GateProcesses, CompetingProcessesGetOnePermissionBetweenThem)
{
    // Several rounds, each a day after the last, so that the processes really race.
    for (int round = 0; round < 3; ++round)
    {
        // Rounds start at t0, t0 + 2 days and t0 + 4 days. Even if the probe with base + 3 wins a
        // round, the next base is still more than a day later.
        const auto base = t0 + round * 2 * day;
        // The times differ by a millisecond, so the stored time tells which probe won.
        const std::vector<juce::int64> times { base, base + 1, base + 2, base + 3 };
        const auto results = runProbes (times);

        int allowed = 0;
        juce::int64 allowedTime = 0;

        for (size_t i = 0; i < results.size(); ++i)
        {
            ASSERT_TRUE (results[i].finished);
            ASSERT_TRUE (results[i].output == "allowed" || results[i].output == "refused") << results[i].output;

            if (results[i].output == "allowed")
            {
                ++allowed;
                allowedTime = times[i];
            }
        }

        EXPECT_EQ (allowed, 1) << "round " << round;
        EXPECT_EQ (readStored(), juce::String (allowedTime));
        (folder / "go").deleteFile();
    }
}

TEST_F (GateProcesses, AnotherProcessHoldingTheLockMeansRefusedAtOnce)
{
    // This process holds the lock; the probe is another process, refused without waiting.
    juce::InterProcessLock lock (UpdateCheckGate::getLockNameFor (gateFile()));
    ASSERT_TRUE (lock.enter (0));

    const auto startedAt = juce::Time::getMillisecondCounter();
    auto results = runProbes ({ t0 });
    ASSERT_TRUE (results[0].finished);
    EXPECT_EQ (results[0].output, "refused");
    // Far below the 20 seconds that runProbes would wait for a child, so a probe that queued for
    // the lock would show up here.
    EXPECT_LT (juce::Time::getMillisecondCounter() - startedAt, 10000u);
    EXPECT_FALSE (gateFile().exists());

    lock.exit();
    (folder / "go").deleteFile();
    // Same time and same folder as before; just the lock has changed, so the lock alone explains
    // the earlier refusal.
    results = runProbes ({ t0 });
    EXPECT_EQ (results[0].output, "allowed");
    EXPECT_EQ (readStored(), juce::String (t0));
}
