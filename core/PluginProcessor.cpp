#include "core/PluginProcessor.h"

#include "core/ApproxEqual.h"
#include "core/ExternalText.h"
#include "core/Identifiers.h"
#include "core/ProductInfo.h"
#include "core/platform/DesktopServices.h"
#include "editor_framework/PluginEditor.h"
#include "presets/PresetLocation.h"

#include <cmath>
#include <cstdlib>

namespace vn::pluginCore
{

namespace
{
    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& xml, const juce::String& name)
    {
        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    int readSizeAttribute (const juce::XmlElement& xml, const char* name)
    {
        return xml.hasAttribute (name) ? std::atoi (xml.getStringAttribute (name).toRawUTF8()) : -1;
    }

    // A bypassed effect must not change the mix, so only what no host can use is replaced.
    float finiteOrSilence (float sample) noexcept { return std::isfinite (sample) ? sample : 0.0f; }
} // namespace

PluginProcessor::PluginProcessor (const BusesProperties& buses,
                                  juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout,
                                  const juce::File& factoryPresetsFolder,
                                  const juce::File& userPresetsFolder,
                                  const juce::File& designerPresetsFolder,
                                  const juce::File& initPresetFile,
                                  const juce::String& presetExtension,
                                  const TreeInitialiser& dataInitialiser,
                                  const TreeInitialiser& settingsInitialiser)
    : juce::AudioProcessor (buses),
      parameters (*this, &undoManager, "PARAMS", std::move (parameterLayout)),
      dataTree (TreeIds::data),
      settingsTree (TreeIds::settings),
      globalSettings (PluginGlobalSettings::getInstance()),
      presetsManager (*this,
                      factoryPresetsFolder,
                      userPresetsFolder,
                      designerPresetsFolder,
                      initPresetFile,
                      presetExtension),
      latencyForHost (1, [this] (int, float samples) { setLatencySamples ((int) samples); })
{
    if (dataInitialiser)
        dataInitialiser (dataTree);

    if (settingsInitialiser)
        settingsInitialiser (settingsTree);

    resetABSlots();
}

PluginProcessor::~PluginProcessor()
{
    forEachParameterWithID ([this] (const juce::String& id) { parameters.removeParameterListener (id, this); });
}

void PluginProcessor::forEachParameterWithID (const std::function<void (const juce::String&)>& function)
{
    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            function (withID->getParameterID());
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return ProductInfo::productName; }

void PluginProcessor::reportLatency (int samples)
{
    pathLatency.store (samples, std::memory_order_relaxed);
    latencyForHost.postOrDeliver (0, (float) samples);
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepareDsp (sampleRate, maximumExpectedSamplesPerBlock);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    const auto maximumLatency = juce::jmax (2, getMaximumLatencySamples (spec));

    // The line only grows, so a later preparation with a smaller block keeps its storage.
    if (bypassLine == nullptr || maximumLatency > bypassCapacity)
    {
        bypassCapacity = maximumLatency;
        bypassLine = std::make_unique<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>> (
            maximumLatency);
    }

    bypassLine->prepare (spec);

    // Each activation is a new start for the host: a host that ran a probe block after the last
    // one (to measure latency) has not kept what that block told it.
    parametersToAnnounce.store (true, std::memory_order_release);
    prepared.store (true, std::memory_order_release);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Some hosts process before preparing; the DSP has no storage yet, so the audio passes.
    if (! prepared.load (std::memory_order_acquire))
        return;

    const juce::ScopedNoDenormals noDenormals;

    auto expected = true;
    if (stateRestored.load (std::memory_order_acquire)
        && stateRestored.compare_exchange_strong (expected, false, std::memory_order_acq_rel))
        handleStateRestored();

    announceParameterValuesOnce();

    processDsp (buffer, midi);
}

void PluginProcessor::announceParameterValuesOnce()
{
    if (! parametersToAnnounce.load (std::memory_order_acquire) || ! parametersToAnnounce.exchange (false))
        return;

    // JUCE's LV2 wrapper tells the host a value only when it hears of a change, and nothing
    // changes when the plug-in starts, is activated, restores a state or loads a preset: the
    // host would show its own guesses. It sends what it hears at the end of this run. Other
    // formats read the values themselves and would take this for edits. No value moves, so the
    // preset stays as it was (see parameterChanged).
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    announceParameterValuesOnce();

    if (bypassLine == nullptr)
        return;

    // A mono input feeds both outputs, as it does while processing.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    // The line holds at most its capacity; a larger latency is delayed by that much.
    const auto latency = (float) juce::jlimit (0, bypassCapacity, pathLatency.load (std::memory_order_relaxed));
    if (! approxEqual (latency, bypassLine->getDelay()))
        bypassLine->setDelay (latency);

    const auto numChannels = juce::jmin (buffer.getNumChannels(), juce::jmax (1, getTotalNumOutputChannels()));

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        // Checked on the way in, so that the line never holds a non-finite sample.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            bypassLine->pushSample (channel, finiteOrSilence (samples[i]));
            samples[i] = bypassLine->popSample (channel);
        }
    }
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    auto* editor = createPluginEditor();
    if (editor == nullptr)
        return nullptr;

    editor->updateChecker->setBaseUrl (juce::URL (getReleaseNotesUrl()));

    if (editor->checkForUpdates)
    {
        if (auto hold = editor->updateGate->tryAcquire())
        {
            editor->releaseUpdateGate();
            editor->updateGateHold = std::move (hold);
            editor->updateChecker->setRequestId (0);
            editor->updateChecker->setChangeLogMode (false);
            if (! editor->updateChecker->startThread())
                editor->releaseUpdateGate();
        }
    }

    editor->changeLogOverlay.downloadPageUrl = juce::URL (getProductPageUrl());
    editor->getUpdateBannerLabel().setText (TRANS ("An update is available") + " (" + TRANS ("you have") + " "
                                                + getVersionString (false) + ")",
                                            juce::dontSendNotification);

    const auto chooseSize = [this] (int saved, const char* key, int fallback) {
        if (saved > 0)
            return saved;
        const auto setting = std::atoi (globalSettings->settings.getProperty (key, "-1").toString().toRawUTF8());
        return setting > 0 ? setting : fallback;
    };

    const auto width = chooseSize (savedEditorWidth, "defaultWidth", 1050);
    const auto height = chooseSize (savedEditorHeight, "defaultHeight", 900);
    editor->setBounds (editor->getX(), editor->getY(), width, height);

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto [minimum, maximum] = editor->getResizeLimits();
        const auto minW = juce::jmax (minimum.x, 0), minH = juce::jmax (minimum.y, 0);
        constrainer->setSizeLimits (minW, minH, juce::jmax (maximum.x, minW), juce::jmax (maximum.y, minH));
        constrainer->setFixedAspectRatio (juce::jmax (editor->getFixedAspectRatio(), 0.0));
        constrainer->setBoundsForComponent (editor, editor->getBounds(), false, false, false, false);
    }

    editor->sendLookAndFeelChange();
    editor->sizePersistenceEnabled = true;
    return editor;
}

//==============================================================================
void PluginProcessor::loadDefaultPreset()
{
    const auto text = globalSettings->settings.getProperty (SettingsIds::defaultPreset, juce::String()).toString();

    if (text.isNotEmpty())
    {
        if (const auto xml = parseXmlText (text))
        {
            PresetLocation location (presetsManager);
            readPresetLocation (location, *xml);
            const auto file = location.getFile();

            if (file.existsAsFile() && ! platform::isHiddenFile (file)
                && file.hasFileExtension (presetsManager.presetExtension))
                presetsManager.loadPresetFile (file, nullptr);
        }
    }

    // The parameter tree records the values it takes in as undoable steps; the starting
    // state is nothing to undo.
    undoManager.clearUndoHistory();

    // Only now, so that the default preset itself never marks the preset dirty.
    forEachParameterWithID ([this] (const juce::String& id) {
        heardValues.try_emplace (id).first->second.store (parameters.getRawParameterValue (id)->load());
        parameters.addParameterListener (id, this);
    });
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Any thread, the audio thread included: atomics only, no lock, no allocation.
    // The parameter tree calls its listeners on a parameter's first notification even when the
    // value stays as it was (the values an LV2 host is told after a load or an activation, a
    // host writing back what it holds): only a value that moves changes the preset.
    const auto heard = heardValues.find (parameterID);
    const auto moved = heard == heardValues.end() || heard->second.exchange (newValue) != newValue;

    if (! moved || restoring.load() || presetsManager.loading.load())
        return;

    presetsManager.markDirty();
}

//==============================================================================
juce::String PluginProcessor::getVersionString (bool compact) const
{
    juce::String version (ProductInfo::versionNumber);

    if (isBeta())
    {
        version << " beta";

        if (const auto betaNumber = getBetaNumber(); betaNumber >= 1)
            version << " " << betaNumber;
    }

    return compact ? version.removeCharacters (" \n\r\t") : version;
}

juce::String PluginProcessor::getVersionInfoText() const
{
    auto format = juce::String (juce::AudioProcessor::getWrapperTypeDescription (wrapperType));

    if (isBeta())
        format << " Beta";

    return getName() + " - " + format + " \n\n" + TRANS ("version") + " " + getVersionString (false) + "  (" + __DATE__
           + ")";
}

juce::XmlElement* PluginProcessor::createPresetXmlHeader() const
{
    auto* header = new juce::XmlElement (getStateTag());
    header->setAttribute ("company", ProductInfo::makerName);
    header->setAttribute ("version", getVersionString (false));
    return header;
}

//==============================================================================
juce::String PluginProcessor::getStateTag() const { return getName().removeCharacters (" _-:"); }

bool PluginProcessor::isStateOfThisPlugin (const juce::XmlElement& xml) const
{
    return xml.getTagName().equalsIgnoreCase (getStateTag());
}

std::unique_ptr<juce::XmlElement> PluginProcessor::createStateXml (bool withEditorState)
{
    auto xml = std::make_unique<juce::XmlElement> (getStateTag());
    xml->setAttribute ("version", getVersionString (false));

    // The parameter tree brings its values up to date through the undo manager, which refuses
    // while it undoes or redoes (a preset load's undo takes the state too). So the copy is
    // taken without that update then, and every value is read from its parameter.
    auto parameterState = undoManager.isPerformingUndoRedo() ? parameters.state.createCopy() : parameters.copyState();

    if (parameterState.isValid())
    {
        for (auto child : parameterState)
            if (auto* value = parameters.getRawParameterValue (child.getProperty ("id").toString()))
                child.setProperty ("value", value->load(), nullptr);

        if (auto parameterXml = parameterState.createXml())
            xml->addChildElement (parameterXml.release());
    }

    if (withEditorState)
    {
        if (savedEditorWidth >= 1)
            xml->setAttribute ("pluginEditorWidth", savedEditorWidth);

        if (savedEditorHeight >= 1)
            xml->setAttribute ("pluginEditorHeight", savedEditorHeight);

        if (auto settingsXml = settingsTree.createXml())
            xml->addChildElement (settingsXml.release());

        xml->setAttribute ("lockedParams", lockedParams.joinIntoString (";"));

        if (const auto currentPath = presetsManager.currentPresetPath.get(); currentPath.isNotEmpty())
        {
            auto* lastPreset = xml->createNewChildElement ("lastPreset");
            writePresetLocation (PresetLocation (presetsManager, juce::File (currentPath)), *lastPreset);
            lastPreset->setAttribute ("dirty", presetsManager.isDirty() ? "1" : "0");
        }
    }

    if (dataTree.getNumProperties() > 0 || dataTree.getNumChildren() > 0)
        if (auto dataXml = dataTree.createXml())
            xml->addChildElement (dataXml.release());

    return xml;
}

void PluginProcessor::restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState)
{
    if (! isStateOfThisPlugin (xml))
        return;

    if (withEditorState)
    {
        savedEditorWidth = readSizeAttribute (xml, "pluginEditorWidth");
        savedEditorHeight = readSizeAttribute (xml, "pluginEditorHeight");
    }

    const auto findChild = [&xml] (const juce::String& name) { return findChildIgnoringCase (xml, name); };

    if (auto* parameterXml = findChild (parameters.state.getType().toString()))
    {
        const auto tree = juce::ValueTree::fromXml (*parameterXml);

        // Locked parameters end where they were, each set back inside one host gesture.
        std::vector<std::pair<juce::RangedAudioParameter*, float>> locked;
        for (const auto& id : lockedParams)
            if (auto* parameter = parameters.getParameter (id))
                locked.emplace_back (parameter, parameters.getRawParameterValue (id)->load());

        applyParameterTree (tree);

        for (auto& [parameter, value] : locked)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }

    if (auto* dataXml = findChild (TreeIds::data.toString()))
    {
        const auto loaded = juce::ValueTree::fromXml (*dataXml);
        onDataTreeRestored (loaded);
        copyTreeInto (loaded, dataTree);
    }

    if (withEditorState)
    {
        if (auto* settingsXml = findChild (TreeIds::settings.toString()))
        {
            const auto loaded = juce::ValueTree::fromXml (*settingsXml);
            onSettingsTreeRestored (loaded);
            copyTreeInto (loaded, settingsTree);
        }
    }

    stateRestored.store (true, std::memory_order_release);
    parametersToAnnounce.store (true, std::memory_order_release);
}

void PluginProcessor::applyParameterTree (const juce::ValueTree& tree)
{
    // Meta parameters first: they may change the others.
    for (const auto metaPass : { true, false })
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->isMetaParameter() == metaPass)
                    applyParameterFromTree (*ranged, tree);
}

void PluginProcessor::applyParameterFromTree (juce::RangedAudioParameter& parameter, const juce::ValueTree& tree)
{
    const auto child = tree.getChildWithProperty ("id", parameter.getParameterID());

    if (! child.isValid() || ! child.hasProperty ("value"))
        return;

    // A value that is not a finite number (outside data may hold "nan" or "inf") is ignored.
    const auto value = static_cast<float> (static_cast<double> (child.getProperty ("value")));
    if (! std::isfinite (value))
        return;

    const auto normalised = parameter.convertTo0to1 (value);
    if (! approxEqual (normalised, parameter.getValue()))
        parameter.setValueNotifyingHost (normalised);
}

void PluginProcessor::copyTreeInto (const juce::ValueTree& source, juce::ValueTree& destination)
{
    if (source != destination)
    {
        if (! source.isValid())
        {
            for (int i = destination.getNumProperties(); --i >= 0;)
                destination.removeProperty (destination.getPropertyName (i), nullptr);
        }
        else
        {
            for (int i = destination.getNumProperties(); --i >= 0;)
                if (const auto name = destination.getPropertyName (i); ! source.hasProperty (name))
                    destination.removeProperty (name, nullptr);

            for (int i = 0; i < source.getNumProperties(); ++i)
            {
                const auto name = source.getPropertyName (i);
                destination.setProperty (name, source.getProperty (name), nullptr);
            }
        }
    }

    // Children are matched by type, in order within a type; types are visited in
    // code-point order so that the result does not depend on the trees' child order.
    const auto childrenByType = [] (const juce::ValueTree& tree) {
        std::map<juce::String, std::vector<juce::ValueTree>> groups;
        for (const auto& child : tree)
            groups[child.getType().toString()].push_back (child);
        return groups;
    };

    const auto sourceGroups = childrenByType (source);
    const auto destinationGroups = childrenByType (destination);

    for (const auto& [type, destinationChildren] : destinationGroups)
    {
        const auto it = sourceGroups.find (type);
        const auto sourceCount = it == sourceGroups.end() ? size_t (0) : it->second.size();

        for (auto i = destinationChildren.size(); i > sourceCount; --i)
            destination.removeChild (destinationChildren[i - 1], nullptr);
    }

    for (const auto& [type, sourceChildren] : sourceGroups)
    {
        const auto it = destinationGroups.find (type);
        const auto destinationCount = it == destinationGroups.end() ? size_t (0) : it->second.size();

        for (size_t i = 0; i < sourceChildren.size(); ++i)
        {
            if (i < destinationCount)
            {
                auto target = it->second[i];
                copyTreeInto (sourceChildren[i], target);
            }
            else
            {
                destination.appendChild (sourceChildren[i].createCopy(), nullptr);
            }
        }
    }
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createStateXml (true))
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoring = true;

    // A state of another plug-in is ignored as a whole: its preset reference and locks mean
    // nothing here.
    if (const auto xml = readXmlFromBinary (data, sizeInBytes); xml != nullptr && isStateOfThisPlugin (*xml))
    {
        const auto* lastPreset = findChildIgnoringCase (*xml, "lastPreset");

        // A reference that names no file inside a bank leaves the current preset as it is.
        if (lastPreset != nullptr)
        {
            PresetLocation location (presetsManager);
            readPresetLocation (location, *lastPreset);

            if (const auto file = location.getFile(); file != juce::File())
                presetsManager.currentPresetPath.set (file.getFullPathName());
        }

        restoreStateFromXml (*xml, true);

        if (lastPreset != nullptr && lastPreset->hasAttribute ("dirty"))
            presetsManager.setDirty (lastPreset->getBoolAttribute ("dirty"));

        lockedParams.clear();
        lockedParams.addTokens (xml->getStringAttribute ("lockedParams"), ";", {});
    }

    resetABSlots();

    // As for the start: the host's state is no step the user could undo.
    undoManager.clearUndoHistory();
    restoring = false;

    // An open editor shows the restored preset and the reset A/B slots.
    presetsManager.notifyStateReplaced();
}

void PluginProcessor::resetABSlots()
{
    aIsActive = true;

    slotA.reset();
    if (auto xml = createStateXml (false))
        copyXmlToBinary (*xml, slotA);

    slotB = slotA;
}

void PluginProcessor::copyToInactiveSlot()
{
    if (auto xml = createStateXml (false))
    {
        auto& inactive = aIsActive ? slotB : slotA;
        inactive.reset();
        copyXmlToBinary (*xml, inactive);
    }
}

void PluginProcessor::switchToSlot (bool slotAShouldBeActive)
{
    if (slotAShouldBeActive == aIsActive)
        return;

    if (auto xml = createStateXml (false))
    {
        auto& leaving = aIsActive ? slotA : slotB;
        leaving.reset();
        copyXmlToBinary (*xml, leaving);
    }

    if (const auto& target = slotAShouldBeActive ? slotA : slotB; target.getSize() > 0)
        if (const auto xml = getXmlFromBinary (target.getData(), (int) target.getSize()))
            restoreStateFromXml (*xml, false);

    aIsActive = slotAShouldBeActive;
}

} // namespace vn::pluginCore
