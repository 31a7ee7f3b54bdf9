// Renders a WAV file through a built Zorch2 VST3, optionally after loading a preset file
// and setting parameters by ID:
//
//   zorch2-render --plugin Zorch2.vst3 [--in input.wav] --out output.wav
//                 [--preset file.vnpreset] [--set id=text]... [--block 512] [--rate 48000]
//
// Without --in, a built-in four-second test signal is rendered. Values given with --set are
// parsed by the parameter itself, as if typed into its text field ("-12", "x4", "Comb").
// The output is aligned (the plug-in's reported latency is removed) and written as 32-bit
// float WAV, so that a render measures the plug-in: nothing beyond full scale is clipped.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace juce
{
// JUCE's own step of the message loop (MessageManager::runDispatchLoopUntil needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Lets the plug-in's wrapper deliver what it posts to the host, such as a new latency. */
void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

struct Options
{
    juce::File plugin, input, output, preset;
    juce::StringPairArray parameterTexts;
    int blockSize = 512;
    double sampleRate = 48000.0;
};

int fail (const juce::String& message)
{
    std::cerr << "zorch2-render: " << message << std::endl;
    return 1;
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    // Each flag is followed by its value.
    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& flag = args[i];
        const auto value = args[i + 1];

        if (flag == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--in")
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--out")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--preset")
            options.preset = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--block")
            options.blockSize = value.getIntValue();
        else if (flag == "--rate")
            options.sampleRate = value.getDoubleValue();
        else if (flag == "--set" && value.containsChar ('='))
            options.parameterTexts.set (value.upToFirstOccurrenceOf ("=", false, false),
                                        value.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            error = "unknown or incomplete argument: " + flag;
            return false;
        }
    }

    if (options.plugin == juce::File() || options.output == juce::File())
        error = "--plugin and --out are required";
    else if (options.blockSize < 1 || options.blockSize > 65536)
        error = "--block must be between 1 and 65536";
    else if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0))
        error = "--rate must be between 8000 and 384000";

    return error.isEmpty();
}

/** A chord with a decaying pluck every half second: enough to hear every stage. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    const auto length = (int) (4.0 * sampleRate);
    juce::AudioBuffer<float> signal (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto envelope = std::exp (-6.0 * std::fmod (t, 0.5));
        auto sample = 0.0;

        for (const auto hz : { 110.0, 164.81, 220.0, 277.18 })
            sample += std::sin (juce::MathConstants<double>::twoPi * hz * t);

        signal.setSample (0, i, (float) (0.2 * envelope * sample));
        signal.setSample (1, i, (float) (0.2 * envelope * sample * (0.8 + 0.2 * std::sin (t))));
    }

    return signal;
}

/** JUCE's VST3 plug-ins compute each parameter's VST3 number from its string ID. */
juce::AudioProcessorParameter* findParameterByID (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto vst3Number = (juce::uint32) id.hashCode() & 0x7fffffffu;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id || hosted->getParameterID() == juce::String (vst3Number))
                return parameter;

    return nullptr;
}

/** Hands a preset file to the plug-in as it would arrive from a host's saved project. */
bool loadPreset (juce::AudioPluginInstance& instance, const juce::File& presetFile)
{
    auto preset = juce::parseXML (presetFile);
    if (preset == nullptr)
        return false;

    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary (*preset, pluginState);

    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
    return true;
}

int render (const Options& options)
{
    // The VST3 format alone: making JUCE's LV2 format would load every LV2 bundle installed.
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (descriptions, options.plugin.getFullPathName());

    if (descriptions.isEmpty())
        return fail ("no VST3 plug-in found in " + options.plugin.getFullPathName());

    juce::String error;
    auto instance = vst3.createInstanceFromDescription (*descriptions[0], options.sampleRate, options.blockSize, error);
    if (instance == nullptr)
        return fail ("cannot load the plug-in: " + error);

    if (options.preset != juce::File() && ! loadPreset (*instance, options.preset))
        return fail ("cannot read the preset " + options.preset.getFullPathName());

    for (const auto& id : options.parameterTexts.getAllKeys())
    {
        auto* parameter = findParameterByID (*instance, id);
        if (parameter == nullptr)
            return fail ("no parameter with ID " + id);

        parameter->setValueNotifyingHost (parameter->getValueForText (options.parameterTexts[id]));
    }

    juce::AudioBuffer<float> input;
    auto sampleRate = options.sampleRate;

    if (options.input != juce::File())
    {
        juce::AudioFormatManager audioFormats;
        audioFormats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (options.input));

        if (reader == nullptr)
            return fail ("cannot read " + options.input.getFullPathName());

        sampleRate = reader->sampleRate;
        input.setSize (2, (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
    {
        input = makeTestSignal (sampleRate);
    }

    instance->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
    instance->prepareToPlay (sampleRate, options.blockSize);
    runMessageLoopFor (100);

    const auto latency = instance->getLatencySamples();
    const auto totalLength = input.getNumSamples() + latency;
    juce::AudioBuffer<float> output (2, totalLength);
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < totalLength; start += options.blockSize)
    {
        const auto length = juce::jmin (options.blockSize, totalLength - start);
        block.setSize (2, length, false, false, true);
        block.clear();

        for (int channel = 0; channel < 2; ++channel)
            if (start < input.getNumSamples())
                block.copyFrom (channel, 0, input, channel, start, juce::jmin (length, input.getNumSamples() - start));

        instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    instance->releaseResources();

    options.output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (options.output.createOutputStream().release());
    if (stream == nullptr)
        return fail ("cannot write " + options.output.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + options.output.getFullPathName());

    stream.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer (output, latency, input.getNumSamples());

    std::cout << "rendered " << input.getNumSamples() << " samples at " << sampleRate << " Hz (latency " << latency
              << " samples removed) to " << options.output.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    Options options;
    juce::String error;
    if (! parseArguments (juce::StringArray (argv + 1, argc - 1), options, error))
        return fail (error);

    return render (options);
}
