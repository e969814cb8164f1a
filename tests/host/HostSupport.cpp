/*
 * Implements the helpers that every scenario of the test host shares, in four groups. The first is
 * a pass and fail tally that `check` feeds. The second is a `Host` that finds the first plug-in a
 * module describes for one format and then makes instances from that description. The third moves
 * the plug-in's own state block in and out of an instance: through the VST 2.4 chunk calls, or
 * through the XML wrapper that the framework's VST3 hosting uses. The fourth plays one note and
 * measures its pitch, and a static map holds the scenarios by name. `describe` must succeed before
 * `instantiate` can work, because `instantiate` uses the stored description.
 */
#include "HostSupport.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
    // File-local counters that only `check` changes and nothing resets; `main` reads them for the
    // closing tally and the exit code.
    int passed = 0;
    int failed = 0;
}

void check (bool condition, const juce::String& what)
{
    if (condition)
    {
        ++passed;
        return;
    }

    ++failed;
    std::cout << "FAILED: " << what << std::endl;
}

int failedChecks() { return failed; }

int passedChecks() { return passed; }

//==============================================================================
Host::Host (juce::String format, juce::String path) : formatName (format), modulePath (path)
{
    // `describe` compares each registered format's name with `formatName`, such as "VST3" or
    // "VST", so the format must be one that this framework build registers.
    formats.addDefaultFormats();
}

bool Host::describe()
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != formatName)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, modulePath);

        if (found.isEmpty())
            return false;

        // Only the first plug-in found is kept, and later calls to `instantiate` use this copy.
        description = *found.getFirst();
        return true;
    }

    return false;
}

std::unique_ptr<juce::AudioPluginInstance> Host::instantiate (double sampleRate, int blockSize)
{
    juce::String error;
    // Uses the description that `describe` stored; if `describe` did not succeed, the instance is
    // not made, the reason is printed and null is returned.
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        std::cout << "could not instantiate: " << error << std::endl;

    return instance;
}

juce::StringArray scenarioArguments;
juce::String scenarioFile;

//==============================================================================
/** The plug-in's own state block, as the module hands it to a host: the VST 2.4
    effect's chunk, or from a VST3 instance the component state, which the
    framework's VST3 hosting carries in base64 inside its "VST3PluginState"
    element and in which the plug-in's block comes first, followed by the
    framework client's private data. */
juce::MemoryBlock saveOwnState (Host& host, juce::AudioPluginInstance& instance)
{
    if (host.formatName == "VST")
    {
        auto* effect = static_cast<AEffect*> (instance.getPlatformSpecificData());

        if (effect == nullptr)
            return {};

        void* chunk = nullptr;
        // With effGetChunk the plug-in sets `chunk` to its own bytes and returns their size; the
        // block copies them so the plug-in keeps its buffer.
        const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &chunk, 0.0f);
        return chunk != nullptr && size > 0 ? juce::MemoryBlock (chunk, (size_t) size) : juce::MemoryBlock();
    }

    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());

    // A framed block needs at least 9 bytes: a 4-byte tag, a 4-byte little-endian length N and a
    // closing zero. It then spans 9 + N bytes, so a length of 100 gives 109 bytes, which `jmin`
    // caps at the bytes actually present.
    if (componentState.getSize() < 9)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (componentState.getData(), 4));
    const auto ownSize = juce::jmin (componentState.getSize(), length + 9);
    const juce::String privateTag ("JUCEPrivateData");
    const auto tagSize = (size_t) privateTag.length();
    // Checks that bytes follow the plug-in's block and that the state ends with the 15-byte
    // "JUCEPrivateData" tag; the block is returned even when this check fails.
    check (componentState.getSize() > ownSize + tagSize
             && std::memcmp (juce::addBytesToPointer (componentState.getData(), componentState.getSize() - tagSize),
                             privateTag.toRawUTF8(), tagSize) == 0,
           "the VST3 component state holds the plug-in's block and then the client's private data");

    return juce::MemoryBlock (componentState.getData(), ownSize);
}

/** Hands a block of the plug-in's own to a hosted instance, as the format carries it. */
void loadOwnState (Host& host, juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    if (host.formatName == "VST")
    {
        if (auto* effect = static_cast<AEffect*> (instance.getPlatformSpecificData()))
            effect->dispatcher (effect, effSetChunk, 0, (t_fstPtrInt) block.getSize(), const_cast<void*> (block.getData()), 0.0f);

        return;
    }

    // Builds the same wrapper that `saveOwnState` reads back, with an "IComponent" child only, so
    // the VST3 instance receives the block as its component state.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** The XML text of a state block, checked against the wrapper's layout. */
juce::String stateText (const juce::MemoryBlock& block, const juce::String& what)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    // The frame is the "VC2!" tag, a length field equal to size minus 9, and a final zero byte. A
    // 30-byte block needs a length of 21, and its text is bytes 8 to 28, without the terminator.
    const bool framed = block.getSize() >= 9
                     && std::memcmp (bytes, "VC2!", 4) == 0
                     && juce::ByteOrder::littleEndianInt (bytes + 4) == block.getSize() - 9
                     && bytes[block.getSize() - 1] == 0;
    check (framed, what + ": a binary XML block of 9 + N bytes");

    return framed ? juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9) : juce::String();
}

/** The value of an attribute in a state text. */
juce::String stateAttribute (const juce::String& text, const juce::String& name)
{
    const auto xml = juce::parseXML (text);
    // "<not XML>" keeps a parse failure apart from a missing attribute, which gives an empty
    // string.
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("<not XML>");
}

/** A plug-in state block holding a "settings" element with these attributes. */
juce::MemoryBlock makePluginState (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    juce::XmlElement settings ("settings");

    for (const auto& [name, value] : attributes)
        settings.setAttribute (name, value);

    juce::MemoryBlock block;
    // Produces the framed layout that `stateText` checks.
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

//==============================================================================
bool setParameterByName (juce::AudioPluginInstance& instance, const juce::String& name, float value)
{
    bool found = false;

    // Sets every parameter with this name, not only the first, and reports whether any matched;
    // the value is the normalised 0 to 1 form.
    for (auto* parameter : instance.getParameters())
    {
        if (parameter->getName (100) == name)
        {
            parameter->setValue (value);
            found = true;
        }
    }

    return found;
}

juce::AudioBuffer<float> playNote (Host& host, const juce::MemoryBlock& state, int note, double seconds,
                                   double sampleRate, int blockSize)
{
    const auto prefix = "note " + juce::String (note) + ": ";
    auto instance = host.instantiate (sampleRate, blockSize);
    check (instance != nullptr, prefix + "instance created");

    if (instance == nullptr)
        return {};

    // The state is loaded first so that the fixed parameters below override whatever it holds.
    loadOwnState (host, *instance, state);

    const std::pair<const char*, float> fixedParameters[] = {
        { "Random Pitch", 0.0f },      { "Random Other", 0.0f }, { "Vel > Sample Start", 0.0f },
        { "Vel > Probability", 0.0f }, { "Probability", 1.0f },  { "Sustain Level", 1.0f },
    };

    for (const auto& [name, value] : fixedParameters)
        check (setParameterByName (*instance, name, value), prefix + "parameter " + name);

    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);

    // Whole blocks only: 0.5 s at 48000 Hz with 512-sample blocks gives 24000 / 512 = 46 blocks,
    // or 23552 samples, and the partial block is dropped.
    const int numBlocks = (int) (seconds * sampleRate) / blockSize;
    // One buffer serves both inputs and outputs in `processBlock`, so it needs the larger channel
    // count.
    const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    const int numOutputs = juce::jmin (2, instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::AudioBuffer<float> output (numOutputs, numBlocks * blockSize);
    output.clear();

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;

        // A single full-velocity note-on at sample 0 of the first block; no note-off follows, so
        // the note holds for the whole run.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        // Clearing each block gives the plug-in silent inputs and keeps the previous block's
        // output from feeding back in.
        block.clear();
        instance->processBlock (block, midi);

        for (int ch = 0; ch < numOutputs; ++ch)
            output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    instance->releaseResources();
    return output;
}

bool writeSineWav (const juce::File& file, double sampleRate, double frequency, double seconds)
{
    juce::AudioBuffer<float> tone (1, (int) (sampleRate * seconds));

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    // Deleting first makes the stream start on an empty file instead of writing after any existing
    // contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0)
                                                                       : nullptr);
    if (writer == nullptr)
        return false;

    // Once the writer is made it owns the stream, so releasing it here prevents a second delete.
    stream.release();
    return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

/** The frequency of a steady tone, from the first to the last rising zero
    crossing (each placed between its two samples); 0 without two crossings. */
double frequencyByZeroCrossings (const float* samples, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Linear interpolation between the two samples: with -0.2 then 0.6, the crossing lies
            // 0.2 / 0.8 = 0.25 samples after `i - 1`.
            const auto at = (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - (double) samples[i]);

            if (crossings++ == 0)
                first = at;

            last = at;
        }
    }

    // The crossings enclose `crossings - 1` whole periods. For example, 11 crossings spanning 1000
    // samples at 48000 Hz give 10 * 48000 / 1000 = 480 Hz.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

void checkPitch (const juce::AudioBuffer<float>& output, int channel, double expected, double from, double to,
                 double sampleRate, const juce::String& what)
{
    const auto start = (int) (from * sampleRate);
    // The end of the window is capped at the buffer's length, so a window that starts past the
    // output gives a length of zero or less.
    const auto length = juce::jmin ((int) (to * sampleRate), output.getNumSamples()) - start;

    if (channel >= output.getNumChannels() || length <= 0)
    {
        check (false, what + ": no output to measure");
        return;
    }

    const auto level = output.getRMSLevel (channel, start, length);
    check (level > 0.01f, what + " sounds (level " + juce::String (level) + ")");

    const auto measured = frequencyByZeroCrossings (output.getReadPointer (channel, start), length, sampleRate);
    std::cout << what << ": measured " << juce::String (measured, 3) << " Hz" << std::endl;
    // The relative error must stay under 0.001, so an expected 440 Hz accepts roughly 439.56 to
    // 440.44 Hz.
    check (std::abs (measured / expected - 1.0) < 0.001,
           what + ": pitch " + juce::String (measured, 3) + " Hz, expected " + juce::String (expected, 3) + " Hz");
}

//==============================================================================
HostScenario::HostScenario (const char* name, Run run)
{
    // Runs during static initialisation of each scenario file; a second scenario with the same
    // name replaces the first.
    all()[name] = std::move (run);
}

std::map<juce::String, HostScenario::Run>& HostScenario::all()
{
    // A function-local static is built on first use, so registrations from other files work
    // whatever their initialisation order.
    static std::map<juce::String, Run> scenarios;
    return scenarios;
}
