// The built LV2 bundle, as LV2 tools and hosts see it.

#include "ChildProcessRun.h"
#include "HostedPlugin.h"
#include "JuceAssertions.h"
#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vn::test;

namespace
{
const juce::File builtBundle { ZORCH2_LV2_PATH };

/** How long one of LV2's tools, or the LV2 probe, may take: ten times the longest run seen under full
    load (0.6 s, the probe in the sanitizer build with stress-ng on every core), rounded up.
*/
constexpr std::chrono::milliseconds lv2ToolDeadline { 10000 };

/** Runs a command with LV2_PATH pointing at the bundle's folder; returns its output. */
juce::String runLv2Tool (const juce::StringArray& command, int& exitCode)
{
    ::setenv ("LV2_PATH", builtBundle.getParentDirectory().getFullPathName().toRawUTF8(), 1);

    const auto run = runChildProcess (command, lv2ToolDeadline);
    passOnJuceAssertions (run.output);
    exitCode = run.ended ? run.exitCode : -1;
    return run.output;
}

/** An X server on display :0 while it lives: the one already there, or an Xvfb of its own,
    which it ends with SIGTERM so that the server removes its socket and lock file. */
class DisplayZero
{
public:
    DisplayZero()
    {
        if (answers())
            return;

        // A socket or lock left by a server that was killed does not stop Xvfb: it checks
        // whether the lock's process lives and replaces both.
        const char* const arguments[] = { "Xvfb", ":0", "-nolisten", "tcp", nullptr };
        if (::posix_spawnp (&server, "Xvfb", nullptr, nullptr, const_cast<char* const*> (arguments), environ) != 0)
            server = -1;

        if (server > 0)
            pollUntil (answers, messageLoopDeadline, serveMessageLoop);
    }

    ~DisplayZero()
    {
        if (server <= 0)
            return;

        ::kill (server, SIGTERM);
        int status = 0;
        ::waitpid (server, &status, 0);
    }

    DisplayZero (const DisplayZero&) = delete;
    DisplayZero& operator= (const DisplayZero&) = delete;

    /** Whether an X server accepts connections on display :0 (a socket file alone may be stale). */
    static bool answers()
    {
        const auto socket = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (socket < 0)
            return false;

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, "/tmp/.X11-unix/X0", sizeof (address.sun_path) - 1);
        const auto connected = ::connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        ::close (socket);
        return connected;
    }

private:
    pid_t server = -1;
};

/** What the probe host heard on the plug-in's output atom port: per run, value by parameter ID. */
std::map<int, std::map<juce::String, float>> parseProbeOutput (const juce::String& output)
{
    std::map<int, std::map<juce::String, float>> runs;
    auto run = 0;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("run "))
            runs[run = line.getTrailingIntValue()];
        else if (line.startsWith (juce::String (ZORCH2_LV2_URI) + ":"))
            runs[run][line.upToFirstOccurrenceOf (" ", false, false).fromLastOccurrenceOf (":", false, false)] =
                line.fromFirstOccurrenceOf (" ", false, false).getFloatValue();
    }

    return runs;
}

/** Expects that a run told the host every parameter's current value in the processor. */
void expectEveryValueOf (vn::pluginCore::PluginProcessor& processor, const std::map<juce::String, float>& heard)
{
    auto count = 0;
    for (auto* p : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            ++count;
            const auto id = withID->getParameterID();
            ASSERT_EQ (heard.count (id), 1u) << id;
            const auto value = getPlain (processor, id);
            EXPECT_NEAR (heard.at (id), value, 1.0e-5f * std::max (1.0f, std::abs (value))) << id;
        }

    EXPECT_EQ ((int) heard.size(), count);
}

/** One error of lv2_validate: its message, the subject and the property it is about. */
struct ValidationError
{
    juce::String message, subject, property;
};

std::vector<ValidationError> parseValidationErrors (const juce::String& output)
{
    std::vector<ValidationError> errors;
    const auto lines = juce::StringArray::fromLines (output);

    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith ("error:"))
            errors.push_back ({ lines[i].fromFirstOccurrenceOf ("error:", false, false).trim(), lines[i + 1].trim(),
                                lines[i + 2].trim() });

    return errors;
}

/** Errors that come from the TTL JUCE generates for every plug-in, not from this one. */
bool isFromJucesGeneratedTtl (const ValidationError& error)
{
    // JUCE attaches maintainer and release data to the plug-in rather than to a project.
    if (error.message == "Subject not in domain <http://usefulinc.com/ns/doap#Project>")
        return error.subject == ZORCH2_LV2_URI && error.property.startsWith ("http://usefulinc.com/ns/doap#");

    // JUCE's program-change property.
    const auto program = juce::String (ZORCH2_LV2_URI) + ":Program";
    return (error.message == "Use of undefined property" && error.property == program)
           || error.message == "Property <" + program + "> has no label";
}
} // namespace

TEST (Lv2Bundle, Lv2InfoDescribesThePluginUnderItsUri)
{
    int exitCode = 0;
    const auto output = runLv2Tool ({ "lv2info", ZORCH2_LV2_URI }, exitCode);

    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_TRUE (output.startsWith (ZORCH2_LV2_URI)) << output;
    EXPECT_TRUE (output.contains ("Name:              Zorch2")) << output;
    EXPECT_TRUE (output.contains ("Author:            Vornak")) << output;
    EXPECT_TRUE (output.contains ("Has latency:       yes")) << output;
    // No e-mail address is known: none is shown (an empty one would be the TTL file's own URI).
    EXPECT_FALSE (output.contains ("Author Email")) << output;

    // Hosts that do not speak atoms may leave both atom ports unconnected.
    auto atomPorts = 0;
    for (auto rest = output.fromFirstOccurrenceOf ("\tPort ", false, false); rest.isNotEmpty();)
    {
        const auto port = rest.upToFirstOccurrenceOf ("\tPort ", false, false);
        rest = rest.fromFirstOccurrenceOf ("\tPort ", false, false);

        if (port.contains ("atom#AtomPort"))
        {
            ++atomPorts;
            EXPECT_TRUE (port.contains ("Properties:  http://lv2plug.in/ns/lv2core#connectionOptional")) << port;
        }
    }
    EXPECT_EQ (atomPorts, 2) << output;
}

TEST (Lv2Bundle, ListsNoPresetWithoutALabel)
{
    // Each preset of the manifest is one block "<uri>\n\ta pset:Preset ; ... ." with its label.
    const auto manifest = builtBundle.getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.contains ("a lv2:Plugin"));

    for (auto rest = manifest; rest.contains ("a pset:Preset");)
    {
        rest = rest.fromFirstOccurrenceOf ("a pset:Preset", false, false);
        const auto preset = rest.upToFirstOccurrenceOf ("\n\n", false, false);
        const auto label =
            preset.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_TRUE (label.trim().isNotEmpty()) << preset;
    }
}

TEST (Lv2Bundle, ValidatesWithoutErrorsOfItsOwn)
{
    juce::StringArray command { "lv2_validate" };
    for (const auto& file : builtBundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (file.getFullPathName());

    int exitCode = 0;
    const auto output = runLv2Tool (command, exitCode);
    const auto errors = parseValidationErrors (output);

    ASSERT_TRUE (output.contains ("Found ")) << output; // the validator ran
    for (const auto& error : errors)
        EXPECT_TRUE (isFromJucesGeneratedTtl (error))
            << error.message << " | " << error.subject << " | " << error.property;
}

TEST (Lv2Bundle, LoadsAndRendersThroughJucesLv2Hosting)
{
    // Installed where a user puts it, ~/.lv2 (a folder of the test home), which LV2_PATH names
    // as the only folder to search.
    linkLv2BundleForJucesHosting (builtBundle, ZORCH2_LV2_URI);
    const auto userBundles = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");

    juce::LV2PluginFormat format;
    EXPECT_EQ (format.getDefaultLocationsToSearch().toString(), userBundles.getFullPathName());
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true);
    ASSERT_TRUE (found.contains (ZORCH2_LV2_URI)) << found.joinIntoString (", ").toStdString();

    auto plugin = loadPlugin (format, ZORCH2_LV2_URI, 44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Zorch2");

    plugin->setPlayConfigDetails (2, 2, 44100.0, 256);
    plugin->prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 4096);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, 0.5f * std::sin ((float) i * 0.03f));

    const auto inputLevel = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
    renderInBlocks (*plugin, buffer, 256);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT (buffer.getRMSLevel (channel, 2048, 2048), 0.25f * inputLevel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }

    plugin->releaseResources();
}

TEST (Lv2Bundle, AHostHearsEveryParameterValueAfterInstantiationAndRestore)
{
    const ScopedCleanSettings settings;
    auto expected = makeProcessor();
    auto restored = makeProcessor();
    setPlain (*restored, "drive", 63.0f);
    setPlain (*restored, "filterFreq", 1234.0f);
    setPlain (*restored, "dry", -18.0f);

    const ScopedTempFolder folder;
    const auto stateFile = folder / "state.txt";
    ASSERT_TRUE (stateFile.replaceWithText (saveState (*restored).toBase64Encoding()));

    int exitCode = 0;
    const auto output = runLv2Tool (
        { ZORCH2_LV2_PROBE, ZORCH2_LV2_URI, "run", "run", "restore:" + stateFile.getFullPathName(), "run" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    const auto runs = parseProbeOutput (output);
    ASSERT_EQ (runs.size(), 3u) << output;

    // The first run after instantiation tells every value, the next one nothing new.
    expectEveryValueOf (*expected, runs.at (1));
    EXPECT_TRUE (runs.at (2).empty()) << output;

    // After a restore, every value again, the restored ones included.
    expectEveryValueOf (*restored, runs.at (3));
    EXPECT_FLOAT_EQ (runs.at (3).at ("drive"), 63.0f);
}

TEST (Lv2Bundle, AHostHearsEveryParameterValueAfterItsLatencyProbeAndEachActivation)
{
    // As Ardour does: right after instantiating, one probe block between an activation and a
    // deactivation (to read the latency), then the activation for playing.
    const ScopedCleanSettings settings;
    auto expected = makeProcessor();

    int exitCode = 0;
    const auto output = runLv2Tool (
        { ZORCH2_LV2_PROBE, ZORCH2_LV2_URI, "run", "reactivate", "run", "run", "reactivate", "run" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    const auto runs = parseProbeOutput (output);
    ASSERT_EQ (runs.size(), 4u) << output;

    expectEveryValueOf (*expected, runs.at (2));
    EXPECT_TRUE (runs.at (3).empty()) << output;
    expectEveryValueOf (*expected, runs.at (4));
}

TEST (Lv2Bundle, ScalePointsOfDiscreteParametersSitAtTheirPlainValues)
{
    // Hosts send, read and label a parameter's port in its plain range (lv2:minimum ..
    // lv2:maximum), so the label of each step must stand at that step's plain value. A step
    // without a text is offered by no host.
    const auto ttl = builtBundle.getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());

    const ScopedCleanSettings settings;
    auto processor = makeProcessor();
    auto checked = 0;

    for (auto* parameter : parametersWithScalePoints (*processor))
    {
        const auto numSteps = parameter->getNumSteps();
        const auto id = parameter->getParameterID();
        const auto port = ttl.fromFirstOccurrenceOf ("lv2:symbol \"" + id + "\" ;\n", false, false)
                              .upToFirstOccurrenceOf ("\n\t]", false, false);
        ASSERT_TRUE (port.contains ("lv2:scalePoint")) << id;

        std::vector<std::pair<juce::String, float>> points;
        for (auto rest = port; rest.contains ("rdfs:label \"");)
        {
            rest = rest.fromFirstOccurrenceOf ("rdfs:label \"", false, false);
            const auto label = rest.upToFirstOccurrenceOf ("\"", false, false);
            rest = rest.fromFirstOccurrenceOf ("rdf:value ", false, false);
            points.emplace_back (label, rest.upToFirstOccurrenceOf (" ", false, false).getFloatValue());
        }

        std::vector<std::pair<juce::String, float>> expected;
        for (int step = 0; step < numSteps; ++step)
        {
            const auto value = (float) step / (float) (numSteps - 1);
            if (const auto text = parameter->getText (value, 1024); text.isNotEmpty())
                expected.emplace_back (text, parameter->convertFrom0to1 (value));
        }

        EXPECT_EQ (points, expected) << id;
        ++checked;
    }

    EXPECT_GE (checked, 5); // the choices (oversampling, filter type, ...) and the switches
}

TEST (Lv2Bundle, OpensNoXConnectionWhenNoDisplayIsNamed)
{
    // Something must own display :0, the display JUCE falls back to: the X server already there
    // or one of our own. The probe host has no X code of its own: any connection is the plug-in's.
    std::optional<DisplayZero> displayZero;

    const auto connectsToDisplayZero = [] (const char* display) {
        const juce::String previous (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        if (display != nullptr)
            ::setenv ("DISPLAY", display, 1);
        else
            ::unsetenv ("DISPLAY");

        int exitCode = 0;
        const auto output = runLv2Tool ({ ZORCH2_LV2_PROBE, ZORCH2_LV2_URI, "run", "run", "sockets" }, exitCode);
        ::setenv ("DISPLAY", previous.toRawUTF8(), 1);
        if (previous.isEmpty())
            ::unsetenv ("DISPLAY");

        EXPECT_EQ (exitCode, 0) << output;
        return output.contains ("/tmp/.X11-unix/X0\n");
    };

    // The check sees a connection where one is made (tried again while another program's server
    // on :0 comes and goes) ...
    const auto reachesDisplayZero = [&] {
        if (! DisplayZero::answers())
            displayZero.emplace();

        return connectsToDisplayZero (":0");
    };
    ASSERT_TRUE (pollUntil (reachesDisplayZero, std::chrono::seconds (30))) << "no X server could be reached on :0";

    // ... and none is made when no display is named, unset or empty.
    EXPECT_FALSE (connectsToDisplayZero (nullptr));
    EXPECT_FALSE (connectsToDisplayZero (""));
}

namespace
{
/** What the probe host played with its test signal: the input and output frames, stereo. */
struct ProbeAudio
{
    std::vector<float> input, output;
    int latency = -1;
    int exitCode = 0;
    bool finished = false;
    juce::String log;
};

/** Blocks shorter than, equal to and longer than the 256 the full feature sets announce, and the
    4096 the plug-in prepares for when it is told no length, and one beyond the 16384 it prepares
    for at most. */
const juce::StringArray blocksOfEveryLength { "run:64", "run:256", "run:1000", "run:4096", "run:20000" };
constexpr size_t framesOfEveryLength = 64 + 256 + 1000 + 4096 + 20000;

ProbeAudio playInProbe (const juce::StringArray& options)
{
    const juce::TemporaryFile file;
    juce::StringArray command { ZORCH2_LV2_PROBE };
    command.addArray (options);
    command.add ("--audio=" + file.getFile().getFullPathName());
    command.add (ZORCH2_LV2_URI);
    command.addArray (blocksOfEveryLength);

    ProbeAudio played;
    played.log = runLv2Tool (command, played.exitCode);
    // The probe's last line: a probe that crashed ends with exit code 0 as JUCE reads it.
    played.finished = played.log.endsWith ("\nend\n");
    played.latency = played.log.fromLastOccurrenceOf ("latency ", false, false).getIntValue();

    juce::MemoryBlock frames;
    file.getFile().loadFileAsData (frames);
    const auto* samples = static_cast<const float*> (frames.getData());

    for (size_t i = 0; i + 4 <= frames.getSize() / sizeof (float); i += 4)
    {
        played.input.insert (played.input.end(), samples + i, samples + i + 2);
        played.output.insert (played.output.end(), samples + i + 2, samples + i + 4);
    }

    return played;
}

/** No JUCE object in here: GoogleTest keeps the cases until the process has gone, and a debug
    build's leak detector reports each JUCE object left at the end.
*/
struct FeatureSetCase
{
    const char* name;
    std::vector<const char*> options;
};

std::ostream& operator<< (std::ostream& stream, const FeatureSetCase& test) { return stream << test.name; }

class Lv2HostFeatureSets : public testing::TestWithParam<FeatureSetCase>
{
};
} // namespace

TEST_P (Lv2HostFeatureSets, InstantiateAndPlayEveryBlockLengthAsTheEffect)
{
    // What every host hears: the host that offers everything and connects every port.
    const auto reference = playInProbe ({ "--features=full" });
    ASSERT_EQ (reference.exitCode, 0) << reference.log;
    ASSERT_TRUE (reference.finished) << reference.log;
    ASSERT_EQ (reference.output.size(), 2 * framesOfEveryLength) << reference.log;
    ASSERT_GE (reference.latency, 0) << reference.log;

    // It is the effect, not its input passed through (aligned by the latency it reports).
    auto largestChange = 0.0f;
    for (size_t i = 2 * (size_t) reference.latency; i < reference.output.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (reference.output[i])) << "frame " << i / 2;
        largestChange = std::max (largestChange,
                                  std::abs (reference.output[i] - reference.input[i - 2 * (size_t) reference.latency]));
    }
    EXPECT_GT (largestChange, 0.01f) << "the output is the input passed through";

    const auto& options = GetParam().options;
    const auto played = playInProbe (juce::StringArray (options.data(), (int) options.size()));
    ASSERT_EQ (played.exitCode, 0) << played.log;
    ASSERT_TRUE (played.finished) << "the probe host did not finish:\n" << played.log;
    ASSERT_EQ (played.output.size(), reference.output.size()) << played.log;
    EXPECT_EQ (played.latency, reference.latency);

    // Processing is the same whatever the host offers: sample for sample.
    for (size_t i = 0; i < played.output.size(); ++i)
        ASSERT_EQ (played.output[i], reference.output[i]) << "frame " << i / 2 << ", channel " << i % 2;
}

INSTANTIATE_TEST_SUITE_P (
    Lv2Bundle,
    Lv2HostFeatureSets,
    testing::Values (FeatureSetCase { "Everything", { "--features=full" } },
                     FeatureSetCase { "EverythingWithoutAtomPorts", { "--features=full", "--unconnected-atom-ports" } },
                     FeatureSetCase { "LengthsOfEightBytes", { "--features=audacity" } },
                     FeatureSetCase { "LengthsOfEightBytesWithoutAtomPorts",
                                      { "--features=audacity", "--unconnected-atom-ports" } },
                     FeatureSetCase { "NoBoundedBlockLength", { "--features=unbounded" } },
                     FeatureSetCase { "NoBoundedBlockLengthWithoutAtomPorts",
                                      { "--features=unbounded", "--unconnected-atom-ports" } },
                     FeatureSetCase { "UridMapAlone", { "--features=map-only" } },
                     FeatureSetCase { "UridMapAloneWithoutAtomPorts", { "--features=map-only", "--unconnected-atom-ports" } }),
    [] (const testing::TestParamInfo<FeatureSetCase>& test) { return std::string (test.param.name); });
