// The Turtle of the built LV2 bundle, as an RDF parser reads it, against the processor and
// against LV2's own definitions.

#include "ChildProcessRun.h"
#include "HostedPlugin.h"
#include "ProcessorTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vn::test;

namespace
{
const juce::File lv2Bundle { ZORCH2_LV2_PATH };
const juce::File lv2Definitions { ZORCH2_LV2_SPEC_DIR };
const juce::String pluginUri { ZORCH2_LV2_URI };
const juce::String uiUri = pluginUri + ":UI";

const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
const juce::String rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const juce::String rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const juce::String xsd = "http://www.w3.org/2001/XMLSchema#";
const juce::String atom = "http://lv2plug.in/ns/ext/atom#";
const juce::String ui = "http://lv2plug.in/ns/extensions/ui#";
const juce::String options = "http://lv2plug.in/ns/ext/options#";

/** How long one of LV2's tools may take: ten times the longest run of one seen under full load (0.6 s,
    the LV2 probe of the sanitizer build with stress-ng on every core), rounded up.
*/
constexpr std::chrono::milliseconds turtleToolDeadline { 10000 };

/** An RDF term: an IRI, a blank node (its label made unique across files) or a literal. */
struct Term
{
    enum class Kind
    {
        iri,
        blank,
        literal
    };

    Kind kind = Kind::iri;
    juce::String value, datatype;
};

/** The triples of some Turtle files as sordi, the parser of LV2's own tools, reads them. */
class Graph
{
public:
    explicit Graph (const juce::Array<juce::File>& files)
    {
        for (int i = 0; i < files.size(); ++i)
            read (files[i], "f" + juce::String (i) + "_");
    }

    static Graph ofBundle() { return Graph (lv2Bundle.findChildFiles (juce::File::findFiles, false, "*.ttl")); }

    /** LV2's definitions of the extensions it names (core.lv2, ui.lv2, ...). */
    static Graph ofDefinitions (const juce::StringArray& names)
    {
        juce::Array<juce::File> files;
        for (const auto& name : names)
            files.addArray (
                lv2Definitions.getChildFile (name + ".lv2").findChildFiles (juce::File::findFiles, false, "*.ttl"));
        return Graph (files);
    }

    bool isEmpty() const noexcept { return triples.empty(); }

    std::vector<Term> objects (const juce::String& subject, const juce::String& predicate) const
    {
        std::vector<Term> found;
        for (const auto& triple : triples)
            if (triple.subject == subject && triple.predicate == predicate)
                found.push_back (triple.object);
        return found;
    }

    std::set<std::string> iris (const juce::String& subject, const juce::String& predicate) const
    {
        std::set<std::string> found;
        for (const auto& object : objects (subject, predicate))
            if (object.kind == Term::Kind::iri)
                found.insert (object.value.toStdString());
        return found;
    }

    std::vector<juce::String> subjectsWith (const juce::String& predicate, const juce::String& iri) const
    {
        std::vector<juce::String> found;
        for (const auto& triple : triples)
            if (triple.predicate == predicate && triple.object.kind == Term::Kind::iri && triple.object.value == iri)
                found.push_back (triple.subject);
        return found;
    }

    /** Every object of a predicate, whatever its subject. */
    std::vector<Term> objectsOf (const juce::String& predicate) const
    {
        std::vector<Term> found;
        for (const auto& triple : triples)
            if (triple.predicate == predicate)
                found.push_back (triple.object);
        return found;
    }

private:
    struct Triple
    {
        juce::String subject, predicate;
        Term object;
    };

    void read (const juce::File& file, const juce::String& blankPrefix)
    {
        // N-Triples: one "<subject> <predicate> object ." a line, every IRI absolute.
        const auto sordi =
            runChildProcess ({ "sordi", "-o", "ntriples", file.getFullPathName(), juce::URL (file).toString (false) },
                             turtleToolDeadline, ChildOutput::standardOutput);
        ASSERT_TRUE (sordi.started) << "sordi is missing";
        ASSERT_TRUE (sordi.ended) << "sordi did not end within " << turtleToolDeadline.count() / 1000 << " s";
        ASSERT_EQ (sordi.exitCode, 0) << file.getFullPathName();

        for (const auto& line : juce::StringArray::fromLines (sordi.output))
        {
            if (line.trim().isEmpty())
                continue;

            const auto subject = line.upToFirstOccurrenceOf (" ", false, false);
            const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
            const auto predicate = rest.upToFirstOccurrenceOf (" ", false, false);
            const auto object =
                rest.fromFirstOccurrenceOf (" ", false, false).trimEnd().dropLastCharacters (1).trimEnd();

            triples.push_back ({ parseTerm (subject, blankPrefix).value, parseTerm (predicate, blankPrefix).value,
                                 parseTerm (object, blankPrefix) });
        }
    }

    static Term parseTerm (const juce::String& text, const juce::String& blankPrefix)
    {
        if (text.startsWith ("<"))
            return { Term::Kind::iri, text.substring (1, text.length() - 1), {} };

        if (text.startsWith ("_:"))
            return { Term::Kind::blank, "_:" + blankPrefix + text.substring (2), {} };

        // A literal: "lexical form" with escapes inside, then ^^<datatype> or @language.
        auto end = 1;
        while (end < text.length() && text[end] != '"')
            end += text[end] == '\\' ? 2 : 1;

        const auto suffix = text.substring (end + 1);
        const auto datatype = suffix.startsWith ("^^<")
                                  ? suffix.substring (3, suffix.length() - 1)
                                  : (suffix.startsWith ("@") ? rdf + "langString" : xsd + "string");
        return { Term::Kind::literal, text.substring (1, end), datatype };
    }

    std::vector<Triple> triples;
};

/** The float a decimal or double literal stands for, read as a reader of doubles does. */
std::optional<float> readFloat (const juce::String& lexicalForm)
{
    const auto text = lexicalForm.toStdString();
    auto number = 0.0;
    const auto* first = text.data() + (! text.empty() && text.front() == '+' ? 1 : 0);
    const auto result = std::from_chars (first, text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return (float) number;
}

bool isFloatLiteral (const Term& term)
{
    return term.kind == Term::Kind::literal && (term.datatype == xsd + "decimal" || term.datatype == xsd + "double");
}

/** Runs a tool with LV2_PATH set to the given folders alone; returns its output. */
juce::String runWithLv2Path (const juce::StringArray& command, const juce::StringArray& folders)
{
    const auto* previous = std::getenv ("LV2_PATH");
    const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
    ::setenv ("LV2_PATH", folders.joinIntoString (":").toRawUTF8(), 1);

    const auto output = runChildProcess (command, turtleToolDeadline).output;

    if (saved.has_value())
        ::setenv ("LV2_PATH", saved->c_str(), 1);
    else
        ::unsetenv ("LV2_PATH");

    return output;
}
} // namespace

TEST (Lv2Turtle, FloatNumbersAreDecimalsThatGiveBackTheProcessorsFloats)
{
    const auto graph = Graph::ofBundle();
    ASSERT_FALSE (graph.isEmpty());

    const ScopedCleanSettings settings;
    auto processor = makeProcessor();

    struct Number
    {
        const char* property;
        float value;
    };
    std::map<juce::String, std::vector<Number>> expected;
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            expected[ranged->getParameterID()] = {
                { "default", ranged->convertFrom0to1 (ranged->getDefaultValue()) },
                { "minimum", ranged->getNormalisableRange().start },
                { "maximum", ranged->getNormalisableRange().end },
            };

    // Every parameter is a control port, whose symbol is its ID.
    std::map<juce::String, juce::String> ports;
    for (const auto& port : graph.subjectsWith (rdf + "type", lv2 + "ControlPort"))
        for (const auto& symbol : graph.objects (port, lv2 + "symbol"))
            if (expected.count (symbol.value) != 0)
                ports[symbol.value] = port;
    ASSERT_EQ (ports.size(), expected.size());

    for (const auto& [id, port] : ports)
    {
        for (const auto& number : expected.at (id))
        {
            const auto literals = graph.objects (port, lv2 + number.property);
            ASSERT_EQ (literals.size(), 1u) << id << " lv2:" << number.property;
            const auto& literal = literals.front();
            EXPECT_TRUE (isFloatLiteral (literal))
                << id << " lv2:" << number.property << " " << literal.value << " is a " << literal.datatype;
            // Exactly the processor's float, not one near it.
            const auto read = readFloat (literal.value);
            ASSERT_TRUE (read.has_value()) << id << " lv2:" << number.property << " " << literal.value;
            EXPECT_EQ (*read, number.value) << id << " lv2:" << number.property << " " << literal.value;
        }

        for (const auto& point : graph.objects (port, lv2 + "scalePoint"))
            for (const auto& value : graph.objects (point.value, rdf + "value"))
                EXPECT_TRUE (isFloatLiteral (value)) << id << " scale point " << value.value;
    }

    // A control port's value is a float as well.
    for (const auto& port : graph.subjectsWith (rdf + "type", lv2 + "ControlPort"))
        for (const auto* property : { "default", "minimum", "maximum" })
            for (const auto& literal : graph.objects (port, lv2 + property))
                EXPECT_TRUE (isFloatLiteral (literal)) << "control port lv2:" << property << " " << literal.value;

    // Counts and versions stay integers.
    for (const auto& property : { lv2 + "index", lv2 + "minorVersion", lv2 + "microVersion",
                                  juce::String ("http://lv2plug.in/ns/ext/resize-port#minimumSize") })
    {
        const auto literals = graph.objectsOf (property);
        EXPECT_FALSE (literals.empty()) << property;
        for (const auto& literal : literals)
            EXPECT_EQ (literal.datatype, xsd + "integer") << property << " " << literal.value;
    }
}

TEST (Lv2Turtle, ThePluginIsOfTheClassOfItsDeclaredCategory)
{
    // The build declares the categories "Fx Distortion".
    const auto distortion = lv2 + "DistortionPlugin";
    const auto types = Graph::ofBundle().iris (pluginUri, rdf + "type");
    EXPECT_EQ (types.count (distortion.toStdString()), 1u);
    // The manifest also says lv2:Plugin, which hosts look for before they read dsp.ttl.
    EXPECT_EQ (types, (std::set<std::string> { distortion.toStdString(), (lv2 + "Plugin").toStdString() }));

    // LV2 makes it a kind of plug-in, and lilv, which LV2 hosts read bundles with, files it
    // there: given LV2's core definitions and this bundle alone.
    const auto core = Graph::ofDefinitions ({ "core" });
    EXPECT_EQ (core.iris (distortion, rdfs + "subClassOf").count ((lv2 + "Plugin").toStdString()), 1u);

    const ScopedTempFolder folder;
    ASSERT_TRUE (lv2Definitions.getChildFile ("core.lv2").createSymbolicLink (folder / "core.lv2", true));
    const auto info = runWithLv2Path (
        { "lv2info", pluginUri }, { lv2Bundle.getParentDirectory().getFullPathName(), folder.get().getFullPathName() });
    EXPECT_TRUE (info.contains ("Class:             Distortion Plugin")) << info;
}

TEST (Lv2Turtle, ExtensionDataAndFeaturesAreListedWhereLv2DefinesThem)
{
    // What the plug-in and its UI answer for in extension_data() and what they ask of the host.
    struct Listed
    {
        juce::String subject;
        const char* property;
        std::set<std::string> uris;
    };
    const Listed listed[] {
        { pluginUri, "extensionData", { "http://lv2plug.in/ns/ext/state#interface" } },
        // The plug-in prepares for a default block length when it is told none, and processes
        // longer blocks in pieces: it needs only URIDs (hosts such as GStreamer offer no more).
        { pluginUri,
          "optionalFeature",
          { (lv2 + "hardRTCapable").toStdString(), (options + "options").toStdString(),
            "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" } },
        { pluginUri, "requiredFeature", { "http://lv2plug.in/ns/ext/urid#map" } },
        { uiUri,
          "extensionData",
          { (ui + "idleInterface").toStdString(), (options + "interface").toStdString(),
            (ui + "resize").toStdString() } },
        // The UI tells the host of the user's gestures through ui:touch, where the host offers it.
        { uiUri,
          "optionalFeature",
          { (ui + "resize").toStdString(), (ui + "touch").toStdString(), (options + "options").toStdString() } },
        { uiUri,
          "requiredFeature",
          { (ui + "idleInterface").toStdString(), "http://lv2plug.in/ns/ext/urid#map", (ui + "parent").toStdString(),
            "http://lv2plug.in/ns/ext/instance-access" } },
    };

    const auto graph = Graph::ofBundle();
    const auto definitions =
        Graph::ofDefinitions ({ "core", "ui", "options", "state", "urid", "buf-size", "instance-access" });
    ASSERT_FALSE (definitions.isEmpty());

    for (const auto& [subject, property, uris] : listed)
    {
        EXPECT_EQ (graph.iris (subject, lv2 + property), uris) << subject << " lv2:" << property;

        // What LV2 calls each of them: extension data, or a feature.
        const auto kind = juce::String (property) == "extensionData" ? lv2 + "ExtensionData" : lv2 + "Feature";
        for (const auto& uri : graph.iris (subject, lv2 + property))
            EXPECT_EQ (definitions.iris (uri, rdf + "type").count (kind.toStdString()), 1u)
                << subject << " lv2:" << property << " " << uri << " is no " << kind;
    }
}

TEST (Lv2Turtle, JucesLv2HostingListsEachParameterOnceAndItsChoicesByName)
{
    // A host that reads both control ports and patch properties lists each once: the parameters
    // are ports alone. JUCE's LV2 hosting takes a port with scale points for a list of them.
    linkLv2BundleForJucesHosting (lv2Bundle, pluginUri);
    juce::LV2PluginFormat format;
    auto plugin = loadPlugin (format, pluginUri);
    ASSERT_NE (plugin, nullptr);

    const ScopedCleanSettings settings;
    auto processor = makeProcessor();

    std::multiset<juce::String> listed, expected;
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            listed.insert (hosted->getParameterID());
    for (auto* parameter : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            expected.insert ("sym:" + withId->getParameterID());
    // and the lv2:enabled port, JUCE's bypass.
    expected.insert ("sym:enabled");
    EXPECT_EQ (listed, expected);

    // Ardour and jalv list a plug-in's patch properties beside its ports: it declares none.
    const auto graph = Graph::ofBundle();
    for (const auto* kind : { "writable", "readable" })
        EXPECT_TRUE (graph.iris (pluginUri, "http://lv2plug.in/ns/ext/patch#" + juce::String (kind)).empty()) << kind;
    EXPECT_EQ (plugin->getBypassParameter(), findLv2Parameter (*plugin, "enabled"));

    auto checked = 0;

    for (auto* parameter : parametersWithScalePoints (*processor))
    {
        const auto numSteps = parameter->getNumSteps();
        const auto id = parameter->getParameterID();
        auto* hosted = findLv2Parameter (*plugin, id);
        ASSERT_NE (hosted, nullptr) << id;
        EXPECT_TRUE (hosted->isDiscrete()) << id;

        // Each step that has a text, at its place in the port's range.
        const auto& range = parameter->getNormalisableRange();
        for (int step = 0; step < numSteps; ++step)
        {
            const auto value = (float) step / (float) (numSteps - 1);
            const auto text = parameter->getText (value, 1024);
            const auto hostedValue = (parameter->convertFrom0to1 (value) - range.start) / (range.end - range.start);
            if (text.isNotEmpty())
            {
                EXPECT_EQ (hosted->getText (hostedValue, 1024), text) << id << " step " << step;
            }
        }

        ++checked;
    }

    EXPECT_GE (checked, 5); // the choices (oversampling, filter type, ...) and the switches
}
