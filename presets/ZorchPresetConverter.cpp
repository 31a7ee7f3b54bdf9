/*
 * Turns first-generation preset files, recognised by their XML root, into the current layout and
 * writes them at the same relative path below another folder. The query for pending files and the
 * conversion walk go through the same file search, path mapping and reader, so they agree on what
 * is left to do. An existing destination is what marks a preset as done; no other record is kept.
 * ZorchPresetConverter runs the walk on a thread with a progress window and signals its end with a
 * change message.
 */
#include "presets/ZorchPresetConverter.h"

#include "core/ExternalText.h"
#include "core/platform/PlatformFolders.h"
#include "engine/PluginAudioProcessor.h"
#include "presets/PresetFolderScan.h"
#include "presets/PresetFolders.h"

#include <algorithm>
#include <cmath>

namespace vn::Zorch2
{

namespace
{
    constexpr const char* legacyTag = "Zorch";

    juce::XmlElement* findChildIgnoringCase (juce::XmlElement& xml, const juce::String& name)
    {
        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    // What the first generation lacked, set to what reproduces its sound.
    struct FixedValue
    {
        const char* id;
        double value;
    };

    // These overwrite an attribute of the same name if the old preset has one. None of the ids is
    // written again later in the conversion.
    constexpr FixedValue fixedValues[] = {
        { "driveCharacter", 0.0 },
        { "oversampling", 0.0 },
        { "filterPosition", 1.0 },
        { "lfo0Depth", 100.0 },
        { "lfo1Depth", 100.0 },
        { "lfo0PhaseDiff", 0.0 },
        { "lfo1PhaseDiff", 0.0 },
        { "lfo1SyncOrFree", 0.0 },
        { "lfo1SyncedPeriod", 0.0 },
        { "lfo1Waveform", 0.0 },
        { "lfo1FreeRate", 0.0 },
        { "driveModSource", 0.0 },
        { "crushModSource", 0.0 },
        { "downsampModSource", 0.0 },
        { "filterFreqModSource", 0.0 },
        { "filterResModSource", 0.0 },
        { "compEnabled", 0.0 },
        { "compAmount", 0.0 },
        { "compPhat", 0.0 },
        { "crushDitherAmount", 0.0 },
        { "crushDitherDualMode", 1.0 },
        { "downsampJitter", 0.0 },
        { "downsampJitterDualMode", 1.0 },
    };

    // A number the first generation wrote. Text that reads as NaN (a hand-edited or damaged file)
    // has no value to carry over: the attribute goes, and the parameter keeps its default.
    void setNumberAttribute (juce::XmlElement& element, const juce::Identifier& name, double value)
    {
        if (std::isnan (value))
            element.removeAttribute (name);
        else
            element.setAttribute (name, value);
    }

    constexpr int legacyHipass = 1;
    constexpr int currentHipass = 2;

    // The first generation's filter resonance boosted the level; the wet gain takes it back.
    double compensatedWet (const juce::XmlElement& params, double resonance)
    {
        // At resonance 1.0 the divisor below is about 5, so a wet level of 0 dB comes out near -14
        // dB. At resonance 0 the divisor is 1 and takes nothing away.
        const auto k = (double) 3.99999f;
        auto gain = 1.0;

        // Without the attribute the gain stays 1, that is 0 dB. A level of -100 dB or less counts
        // as silence, and so does NaN, since its comparison is false.
        if (params.hasAttribute ("wet"))
        {
            const auto wet = params.getDoubleAttribute ("wet");
            gain = wet > -100.0 ? std::pow (10.0, 0.05 * wet) : 0.0;
        }

        const auto compensated = gain * (1.0 / (1.0 + k * resonance));
        return compensated > 0.0 ? std::max (20.0 * std::log10 (compensated), -100.0) : -100.0;
    }
} // namespace

juce::String getLegacyPresetsFolder (const juce::String& company, const juce::String& product)
{
    auto folder = pluginCore::platform::getUserDataFolder();

    for (const auto& name : { company, product, juce::String ("presets") })
        folder = pluginCore::createFolderIfMissing (folder.getChildFile (name));

    return folder.getFullPathName();
}

std::unique_ptr<juce::XmlElement> readLegacyPreset (const juce::File& file)
{
    auto xml = pluginCore::parseXmlFile (file);

    // This comparison is case-sensitive, unlike the lookup of PARAMS. A failed parse and a foreign
    // root both give null.
    if (xml == nullptr || xml->getTagName() != legacyTag)
        return {};

    return xml;
}

// Edits the old attributes step by step and turns them into child elements only at the end. The
// order matters: values needed later are read before their attributes are removed or overwritten.
void convertLegacyPreset (juce::XmlElement& root, const juce::String& stateTag, const juce::String& version)
{
    root.setTagName (stateTag);

    const auto oldVersion = root.getStringAttribute ("version");
    root.setAttribute ("version", version);
    root.setAttribute ("fromPlugin", legacyTag);
    root.setAttribute ("fromVersion", oldVersion);

    auto* params = findChildIgnoringCase (root, "PARAMS");

    // The root already has its new tag and version here, so convertLegacyPresets still writes such
    // a preset, just without converted parameters.
    if (params == nullptr)
        return;

    for (const auto& fixed : fixedValues)
        params->setAttribute (fixed.id, fixed.value);

    // Kept in a local because the attribute is removed below and the wet level depends on it
    // later. A missing bypass flag reads as 0, which means enabled.
    const auto filterBypassed = params->getIntAttribute ("bypassFilter");
    params->setAttribute ("dryEnabled", 1 - params->getIntAttribute ("bypassDrySignal"));
    params->setAttribute ("wetEnabled", 1 - params->getIntAttribute ("bypassWetSignal"));
    params->setAttribute ("filterEnabled", filterBypassed == 0 ? 1.0 : 0.0);

    for (const auto* name : { "bypassFilter", "bypassDrySignal", "bypassWetSignal" })
        params->removeAttribute (name);

    // Types other than high-pass keep their number and read the low-pass settings.
    const auto type = params->getIntAttribute ("filterType");
    // Old type 1 is stored as 2. The local keeps the old number, which still selects the frequency
    // and resonance names further down.
    params->setAttribute ("filterType", type == legacyHipass ? currentHipass : type);

    // The single old LFO becomes the first of two, for example lfoWaveform becomes lfo0Waveform. A
    // missing old value reads as 0 and is written as 0.
    for (const auto* suffix : { "SyncOrFree", "SyncedPeriod", "Waveform", "FreeRate" })
    {
        const auto oldName = juce::String ("lfo") + suffix;
        setNumberAttribute (*params, "lfo0" + juce::String (suffix), params->getDoubleAttribute (oldName));
        params->removeAttribute (oldName);
    }

    const auto* freqName = type == legacyHipass ? "hipassFreq" : "lowpassFreq";
    const auto* resName = type == legacyHipass ? "hipassRes" : "lowpassRes";
    const auto resonance = params->getDoubleAttribute (resName);

    // With the filter bypassed there is no boost to take back, so the wet level stays as it was. A
    // NaN resonance counts as 0 here; passed on, it would fail the final test in compensatedWet
    // and give -100 dB.
    if (filterBypassed == 0)
        params->setAttribute ("wet", compensatedWet (*params, std::isnan (resonance) ? 0.0 : resonance));

    setNumberAttribute (*params, "filterFreq", params->getDoubleAttribute (freqName));
    // Resonance goes from a fraction to a percentage, 0.5 to 50. NaN survives the multiplication,
    // so the attribute is then removed.
    setNumberAttribute (*params, "filterRes", 100.0 * resonance);

    for (const auto* name : { "hipassFreq", "hipassRes", "lowpassFreq", "lowpassRes" })
        params->removeAttribute (name);

    auto* converted = new juce::XmlElement ("PARAMS");

    // Every attribute left at this point is carried over, including ones the steps above do not
    // know: drive with value 25 becomes a PARAM with id drive and value 25.
    for (int i = 0; i < params->getNumAttributes(); ++i)
    {
        auto* param = converted->createNewChildElement ("PARAM");
        param->setAttribute ("id", params->getAttributeName (i));
        param->setAttribute ("value", params->getAttributeValue (i));
    }

    // The root takes ownership of converted and deletes the old element, so params must not be
    // used after this.
    root.replaceChildElement (params, converted);
}

juce::File getConvertedPresetFile (const juce::File& source,
                                   const juce::File& sourceFolder,
                                   const juce::File& destinationFolder,
                                   const juce::String& presetExtension)
{
    if (! source.isAChildOf (sourceFolder))
        return {};

    // Not withFileExtension: it goes through getChildFile as well.
    const auto converted =
        pluginCore::getChildFileLiterally (destinationFolder, source.getRelativePathFrom (sourceFolder));
    // The extension is appended as it stands, so presetExtension must begin with a dot. Only the
    // part after the last dot is replaced, so a preset named "Lead 1.5" keeps its full name.
    const auto destination = pluginCore::getChildFileLiterally (
        converted.getParentDirectory(), converted.getFileNameWithoutExtension() + presetExtension);

    return destination.isAChildOf (destinationFolder) ? destination : juce::File();
}

namespace
{
    bool isPending (const juce::File& source, const juce::File& destination)
    {
        return destination != juce::File() && ! destination.exists() && readLegacyPreset (source) != nullptr;
    }

    juce::Array<juce::File> findLegacyPresetFiles (const juce::File& sourceFolder, const juce::String& presetExtension)
    {
        return pluginCore::findFilesRecursively (sourceFolder, "*" + presetExtension);
    }
} // namespace

juce::Array<juce::File> findPendingLegacyPresets (const juce::File& sourceFolder,
                                                  const juce::File& destinationFolder,
                                                  const juce::String& presetExtension)
{
    juce::Array<juce::File> pending;

    for (const auto& source : findLegacyPresetFiles (sourceFolder, presetExtension))
        if (isPending (source, getConvertedPresetFile (source, sourceFolder, destinationFolder, presetExtension)))
            pending.add (source);

    return pending;
}

void convertLegacyPresets (const juce::File& sourceFolder,
                           const juce::File& destinationFolder,
                           const juce::String& presetExtension,
                           const juce::String& stateTag,
                           const juce::String& version,
                           const std::function<bool()>& shouldExit,
                           const std::function<void (double)>& setProgress)
{
    // Listed once, so the divisor for the progress is fixed and files added during the walk wait
    // for the next one.
    const auto files = findLegacyPresetFiles (sourceFolder, presetExtension);
    const auto count = files.size();

    for (int i = 0; i < count; ++i)
    {
        if (shouldExit())
            return;

        const auto& source = files.getReference (i);

        if (! source.isDirectory())
        {
            const auto destination = getConvertedPresetFile (source, sourceFolder, destinationFolder, presetExtension);

            // Whatever is already there stays, and the file counts as done.
            if (destination == juce::File() || destination.exists())
                continue;

            // Conversion happens in memory, and the destination is touched only afterwards. If the
            // write fails, nothing exists there and the preset stays pending.
            if (auto xml = readLegacyPreset (source))
            {
                convertLegacyPreset (*xml, stateTag, version);
                (void) destination.getParentDirectory().createDirectory();
                (void) xml->writeTo (destination); // through a temporary file: all or nothing
            }
        }

        // With four files to convert the values are 0, 0.25, 0.5 and 0.75, so the walk ends
        // without reporting 1.
        setProgress ((double) ((float) i / (float) count));
    }
}

//==============================================================================
ZorchPresetConverter::ZorchPresetConverter (PluginAudioProcessor& processorToUse,
                                            const juce::File& source,
                                            const juce::File& destination,
                                            const juce::String& extension)
    : juce::ThreadWithProgressWindow (TRANS ("Importing your %plugin% Presets...").replace ("%plugin%", legacyTag),
                                      true,
                                      true,
                                      10000,
                                      {},
                                      nullptr),
      processor (processorToUse),
      sourceFolder (source),
      destinationFolder (destination),
      presetExtension (extension)
{}

// The thread uses this class's members, so it must end before they are destroyed. It checks the
// exit request only between files, and is given one second to stop.
ZorchPresetConverter::~ZorchPresetConverter() { stopThread (1000); }

void ZorchPresetConverter::run()
{
    convertLegacyPresets (
        sourceFolder, destinationFolder, presetExtension, processor.getStateTag(), processor.getVersionString (true),
        [this] { return threadShouldExit(); }, [this] (double value) { setProgress (value); });
}

// JUCE calls this on the message thread, after a cancel as well as after a full run; listeners are
// not told which.
void ZorchPresetConverter::threadComplete (bool) { sendChangeMessage(); }

juce::Array<juce::File> ZorchPresetConverter::findPendingFiles() const
{
    return findPendingLegacyPresets (sourceFolder, destinationFolder, presetExtension);
}

} // namespace vn::Zorch2
