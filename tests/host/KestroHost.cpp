// A small plug-in host for the module tests. It loads one built module through
// the framework's own plug-in hosting, as a DAW would, and runs one scenario of
// checks against it. It prints a line per failed check and a closing tally, and
// exits non-zero when any check failed.
//
//   KestroHost <scenario> <VST3|VST> <module path> [file]

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

namespace
{

int passed = 0;
int failed = 0;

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

template <typename A, typename B>
void checkEqual (const A& actual, const B& expected, const juce::String& what)
{
    check (actual == expected, what + ": got \"" + juce::String (actual) + "\", expected \"" + juce::String (expected) + "\"");
}

struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    juce::String formatName;
    juce::String modulePath;

    Host (juce::String format, juce::String path) : formatName (format), modulePath (path)
    {
        formats.addDefaultFormats();
    }

    bool describe()
    {
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, modulePath);

            if (found.isEmpty())
                return false;

            description = *found.getFirst();
            return true;
        }

        return false;
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            std::cout << "could not instantiate: " << error << std::endl;

        return instance;
    }
};

//==============================================================================
struct ParameterRow
{
    const char* name;
    float defaultValue;
};

// The instrument's parameters, in the host's order.
const ParameterRow parameterTable[] = {
    { "Volume", 0.5f },          { "Pan", 0.5f },
    { "Attack Time", 0.15f },    { "Decay Time", 0.6f },
    { "Sustain Level", 0.0f },   { "Release Time", 0.4f },
    { "Decay Curve", 0.0f },     { "Random Pitch", 0.0f },
    { "Random Other", 0.25f },   { "Vel > Volume", 0.0f },
    { "Vel > Sample Start", 0.35f }, { "Vel > Probability", 0.5f },
    { "Probability", 1.0f },     { "Milliseconds", 0.0f },
};

/** Loads the module, checks what a host sees of it, and renders a block. */
void runSpine (Host& host)
{
    const auto& d = host.description;
    const bool isVst2 = host.formatName == "VST";
    checkEqual (d.manufacturerName, juce::String ("Vornack"), "vendor");
    check (d.isInstrument, "reported as an instrument");
    checkEqual (d.pluginFormatName, host.formatName, "format");

    if (! isVst2)
    {
        checkEqual (d.name, juce::String ("Vornack Kestrophonic"), "name");
        checkEqual (d.version, juce::String ("1.0.0"), "version");
    }

    auto instance = host.instantiate();
    check (instance != nullptr, "instance created");

    if (instance == nullptr)
        return;

    if (isVst2)
    {
        // The framework's VST 2.4 hosting names a plug-in after its file on this
        // platform, so ask the effect itself.
        auto* effect = static_cast<AEffect*> (instance->getPlatformSpecificData());
        check (effect != nullptr, "the VST 2.4 effect record");

        if (effect == nullptr)
            return;

        auto text = [effect] (int opcode)
        {
            char buffer[256] = {};
            effect->dispatcher (effect, opcode, 0, 0, buffer, 0.0f);
            return juce::String (buffer);
        };

        checkEqual (effect->uniqueID, (int) juce::ByteOrder::bigEndianInt ("Er7b"), "unique ID");
        checkEqual ((int) effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0x10000, "vendor version");
        checkEqual (effect->version, 0x10000, "effect version");
        checkEqual (text (effGetEffectName), juce::String ("Vornack Kestrophonic"), "effect name");
        checkEqual (text (effGetVendorString), juce::String ("Vornack"), "vendor string");
        checkEqual ((int) effect->dispatcher (effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), (int) kPlugCategSynth, "category");

        for (auto [flag, what] : { std::pair { (int) effFlagsIsSynth, "synth" },
                                   std::pair { (int) effFlagsHasEditor, "editor" },
                                   std::pair { (int) effFlagsCanReplacing, "replacing processing" },
                                   std::pair { (int) effFlagsProgramChunks, "state as chunks" } })
            check ((effect->flags & flag) != 0, juce::String ("flag: ") + what);
    }

    checkEqual (instance->getName(), juce::String ("Vornack Kestrophonic"), "instance name");
    check (instance->acceptsMidi(), "accepts MIDI");
    check (! instance->producesMidi(), "produces no MIDI");

    const auto& parameters = instance->getParameters();
    check (parameters.size() >= (int) std::size (parameterTable), "at least 14 parameters");

    for (int i = 0; i < juce::jmin (parameters.size(), (int) std::size (parameterTable)); ++i)
    {
        const auto& row = parameterTable[i];
        const auto prefix = "parameter " + juce::String (i);
        checkEqual (parameters[i]->getName (100), juce::String (row.name), prefix + " name");
        check (std::abs (parameters[i]->getValue() - row.defaultValue) < 1.0e-6f,
               prefix + " value " + juce::String (parameters[i]->getValue()) + " is the default " + juce::String (row.defaultValue));

        // VST 2.4 has no notion of a parameter's default.
        if (! isVst2)
            check (std::abs (parameters[i]->getDefaultValue() - row.defaultValue) < 1.0e-6f,
                   prefix + " default " + juce::String (parameters[i]->getDefaultValue()));
    }

    const int blockSize = 512;
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, blockSize);

    // The instrument has no sound loaded: channels fed by the host's input keep
    // it, the others come back silent.
    const float input = 0.25f;
    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(),
                                                 instance->getTotalNumOutputChannels()), blockSize);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, blockSize);

    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
    {
        const auto expected = ch < instance->getTotalNumInputChannels() ? input : 0.0f;
        bool asExpected = true;

        for (int i = 0; i < blockSize; ++i)
            asExpected = asExpected && buffer.getSample (ch, i) == expected;

        check (asExpected, "output channel " + juce::String (ch) + " of a block without notes holds " + juce::String (expected));
    }

    instance->releaseResources();
}

//==============================================================================
/** The optional fourth argument: a file that a scenario writes or reads. */
juce::String scenarioFile;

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

    if (componentState.getSize() < 9)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (componentState.getData(), 4));
    const auto ownSize = juce::jmin (componentState.getSize(), length + 9);
    const juce::String privateTag ("JUCEPrivateData");
    const auto tagSize = (size_t) privateTag.length();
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
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("<not XML>");
}

/** A state text with the values of the named attributes emptied. */
juce::String withoutValues (juce::String text, std::initializer_list<const char*> names)
{
    for (auto* name : names)
    {
        const auto start = text.indexOf (juce::String (" ") + name + "=\"");

        if (start >= 0)
        {
            const auto valueStart = start + (int) std::strlen (name) + 3;
            text = text.replaceSection (valueStart, text.indexOfChar (valueStart, '"') - valueStart, {});
        }
    }

    return text;
}

const char* const stateParameterIDs[] = { "volume", "pan", "attack", "decay", "sustain", "release", "curve",
                                          "rndpitch", "rnddecay", "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" };

const juce::String stateFilenames { "/nonexistent/kestro/kick.wav\n/nonexistent/kestro/snare two.wav" };

/** A block of the plug-in's own format as another build could have written it:
    a value for every parameter, two files and a key this build does not know. */
juce::MemoryBlock makeStateToRestore()
{
    const char* const values[] = { "0.3000", "0.8000", "0.2500", "0.7000", "0.9000", "0.1000", "0.1111",
                                   "0.0500", "0.4000", "0.6000", "0.2000", "0.3300", "0.7500", "1.0000" };

    juce::XmlElement settings ("settings");

    for (size_t i = 0; i < std::size (stateParameterIDs); ++i)
        settings.setAttribute (stateParameterIDs[i], values[i]);

    settings.setAttribute ("filenames", stateFilenames);
    settings.setAttribute ("futurekey", "kept");
    settings.setAttribute ("pluginversion", "1");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

/** Checks a block that a module saved after restoring makeStateToRestore(). */
void checkSavedState (const juce::String& text, const juce::String& buildNumber, const juce::String& what)
{
    check (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.3000\" pan=\"0.8000\""),
           what + ": declaration, then the parameters in order: " + text.substring (0, 120));
    check (text.endsWith ("/>") && ! text.containsChar ('\n'), what + ": one line");
    check (text.contains (" filenames=\"/nonexistent/kestro/kick.wav&#10;/nonexistent/kestro/snare two.wav\""),
           what + ": the line feed between the files is written as a character reference");

    checkEqual (stateAttribute (text, "filenames"), stateFilenames, what + ": filenames");
    checkEqual (stateAttribute (text, "futurekey"), juce::String ("kept"), what + ": a key this build does not know");
    checkEqual (stateAttribute (text, "plugin"), juce::String ("Vornack Kestrophonic"), what + ": plugin");
    checkEqual (stateAttribute (text, "pluginversion"), buildNumber, what + ": pluginversion");
    checkEqual (stateAttribute (text, "samplerate"), juce::String ("48000"), what + ": samplerate");
    check (stateAttribute (text, "username").isNotEmpty(), what + ": a user name");

    const auto stamp = stateAttribute (text, "date_modified");
    check (stamp.length() == 20 && stamp[4] == '-' && stamp[10] == 'T' && stamp[13] == ':' && stamp.endsWithChar ('Z'),
           what + ": a UTC time stamp, not \"" + stamp + "\"");

    // The host program is this one: the last half of its path's pieces.
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray pieces;
    pieces.addTokens (exe, "/", {});
    pieces.removeRange (0, juce::jmax (juce::jmin (pieces.size() / 2, pieces.size() - 1), 1));
    checkEqual (stateAttribute (text, "daw"), pieces.joinIntoString ("/"), what + ": daw");
}

/** The parameter values that a host sees, checked against a state text. */
void checkParametersAgainst (juce::AudioPluginInstance& instance, const juce::String& text, const juce::String& what)
{
    const auto& parameters = instance.getParameters();
    check (parameters.size() >= (int) std::size (stateParameterIDs), what + ": all parameters");

    for (int i = 0; i < juce::jmin (parameters.size(), (int) std::size (stateParameterIDs)); ++i)
    {
        const auto expected = stateAttribute (text, stateParameterIDs[i]).getDoubleValue();
        check (std::abs (parameters[i]->getValue() - expected) < 0.00005,
               what + ": " + stateParameterIDs[i] + " is " + juce::String (parameters[i]->getValue()) + ", saved " + juce::String (expected));
    }
}

/** Saves the state of the module, restores it into a fresh instance and saves
    again: the same parameter values, the same "filenames", the same block. */
void runState (Host& host)
{
    const auto buildNumber = juce::String (host.formatName == "VST" ? "326" : "325");

    auto first = host.instantiate (48000.0, 512);
    check (first != nullptr, "first instance");

    if (first == nullptr)
        return;

    first->prepareToPlay (48000.0, 512);
    loadOwnState (host, *first, makeStateToRestore());

    const auto saved = saveOwnState (host, *first);
    const auto savedText = stateText (saved, "first save");
    checkSavedState (savedText, buildNumber, "first save");
    checkParametersAgainst (*first, savedText, "first instance");
    first->releaseResources();
    first.reset();

    auto second = host.instantiate (48000.0, 512);
    check (second != nullptr, "second instance");

    if (second == nullptr)
        return;

    second->prepareToPlay (48000.0, 512);
    loadOwnState (host, *second, saved);
    checkParametersAgainst (*second, savedText, "restored instance");

    const auto again = saveOwnState (host, *second);
    const auto againText = stateText (again, "second save");
    checkSavedState (againText, buildNumber, "second save");

    // Byte for byte the same, but for the time stamp, which may have moved on.
    checkEqual (withoutValues (againText, { "date_modified" }), withoutValues (savedText, { "date_modified" }),
                "the restored instance saves the same block");
    checkEqual ((int) again.getSize(), (int) saved.getSize(), "the same block size");
    second->releaseResources();
}

/** Writes a block saved by this module (the VST3 module) to the scenario file. */
void runStateExport (Host& host)
{
    auto instance = host.instantiate (48000.0, 512);
    check (instance != nullptr, "instance");
    check (scenarioFile.isNotEmpty(), "a file to write the block to");

    if (instance == nullptr || scenarioFile.isEmpty())
        return;

    instance->prepareToPlay (48000.0, 512);
    loadOwnState (host, *instance, makeStateToRestore());

    const auto block = saveOwnState (host, *instance);
    checkSavedState (stateText (block, "exported block"), host.formatName == "VST" ? "326" : "325", "exported block");
    check (juce::File (scenarioFile).replaceWithData (block.getData(), block.getSize()), "block written to " + scenarioFile);
    instance->releaseResources();
}

/** Loads a block that the other module saved (see runStateExport) into this one. */
void runStateImport (Host& host)
{
    juce::MemoryBlock block;
    check (juce::File (scenarioFile).loadFileAsData (block), "block read from " + scenarioFile);
    const auto importedText = stateText (block, "imported block");
    const auto otherBuild = juce::String (host.formatName == "VST" ? "325" : "326");
    const auto thisBuild = juce::String (host.formatName == "VST" ? "326" : "325");
    checkEqual (stateAttribute (importedText, "pluginversion"), otherBuild, "the block comes from the other module");

    auto instance = host.instantiate (48000.0, 512);
    check (instance != nullptr, "instance");

    if (instance == nullptr || importedText.isEmpty())
        return;

    instance->prepareToPlay (48000.0, 512);
    loadOwnState (host, *instance, block);
    checkParametersAgainst (*instance, importedText, "after the import");

    const auto savedText = stateText (saveOwnState (host, *instance), "block saved after the import");
    checkSavedState (savedText, thisBuild, "block saved after the import");

    // The same format: only the build number (and perhaps the time) differ.
    checkEqual (withoutValues (savedText, { "date_modified", "pluginversion" }),
                withoutValues (importedText, { "date_modified", "pluginversion" }),
                "the same block but for the build number");
    instance->releaseResources();
}

//==============================================================================
/** A plug-in state block holding a "settings" element with these attributes. */
juce::MemoryBlock makePluginState (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    juce::XmlElement settings ("settings");

    for (const auto& [name, value] : attributes)
        settings.setAttribute (name, value);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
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
            const auto at = (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - (double) samples[i]);

            if (crossings++ == 0)
                first = at;

            last = at;
        }
    }

    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

/** Plays a sine file through the module: its state names the file, notes play it
    transposed from root note 60, and the rendered pitch is measured. */
void runNotes (Host& host)
{
    // A 441 Hz sine, two seconds of mono at 44.1 kHz.
    const auto folder = juce::File::createTempFile ("kestro-host-notes");
    folder.createDirectory();
    const auto sine = folder.getChildFile ("sine 441.wav");
    const double fileRate = 44100.0, toneFrequency = 441.0;

    {
        juce::AudioBuffer<float> tone (1, (int) fileRate * 2);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * toneFrequency * i / fileRate));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (sine.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), fileRate, 1, 24, {}, 0)
                                                                           : nullptr);
        check (writer != nullptr, "the sine file is written");

        if (writer == nullptr)
        {
            folder.deleteRecursively();
            return;
        }

        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    const auto state = makePluginState ({ { "filenames", sine.getFullPathName() } });

    // Every note plays the whole sound from its start at a fixed pitch and level:
    // no random pitch, spread or start offset, no gate, and a full sustain.
    const std::pair<const char*, float> fixedParameters[] = {
        { "Random Pitch", 0.0f },      { "Random Other", 0.0f }, { "Vel > Sample Start", 0.0f },
        { "Vel > Probability", 0.0f }, { "Probability", 1.0f },  { "Sustain Level", 1.0f },
    };

    struct Case
    {
        int note;
        double semitones;
    };

    const double hostRate = 48000.0;
    const int blockSize = 512;

    for (const auto& c : { Case { 72, 12.0 }, Case { 60, 0.0 }, Case { 55, -5.0 } })
    {
        const auto prefix = "note " + juce::String (c.note) + ": ";
        auto instance = host.instantiate (hostRate, blockSize);
        check (instance != nullptr, prefix + "instance created");

        if (instance == nullptr)
            break;

        loadOwnState (host, *instance, state);

        for (const auto& [name, value] : fixedParameters)
        {
            bool found = false;

            for (auto* parameter : instance->getParameters())
            {
                if (parameter->getName (100) == name)
                {
                    parameter->setValue (value);
                    found = true;
                }
            }

            check (found, prefix + "parameter " + name);
        }

        instance->enableAllBuses();
        instance->prepareToPlay (hostRate, blockSize);

        // Half a second; the note sounds as long as the file does (over a second).
        const int numBlocks = (int) (0.5 * hostRate) / blockSize;
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::AudioBuffer<float> output (2, numBlocks * blockSize);
        output.clear();

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, c.note, 1.0f), 0);

            block.clear();
            instance->processBlock (block, midi);

            for (int ch = 0; ch < juce::jmin (2, instance->getTotalNumOutputChannels()); ++ch)
                output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        instance->releaseResources();

        const auto expected = toneFrequency * std::pow (2.0, c.semitones / 12.0);

        // Measured from a tenth of a second in, past the attack.
        const int from = (int) (0.1 * hostRate);

        for (int ch = 0; ch < juce::jmin (2, instance->getTotalNumOutputChannels()); ++ch)
        {
            const auto channel = prefix + "channel " + juce::String (ch) + " ";
            const auto level = output.getRMSLevel (ch, from, output.getNumSamples() - from);
            check (level > 0.01f, channel + "sounds (level " + juce::String (level) + ")");

            const auto measured = frequencyByZeroCrossings (output.getReadPointer (ch, from), output.getNumSamples() - from, hostRate);
            std::cout << channel << "measured " << juce::String (measured, 3) << " Hz" << std::endl;
            check (std::abs (measured / expected - 1.0) < 0.001,
                   channel + "pitch " + juce::String (measured, 3) + " Hz, expected " + juce::String (expected, 3) + " Hz");
        }
    }

    folder.deleteRecursively();
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cout << "usage: KestroHost <scenario> <VST3|VST> <module path>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const std::map<juce::String, std::function<void (Host&)>> scenarios {
        { "spine", runSpine },
        { "notes", runNotes },
        { "state", runState },
        { "state_export", runStateExport },
        { "state_import", runStateImport },
    };

    const juce::String scenario (argv[1]);
    auto found = scenarios.find (scenario);

    if (found == scenarios.end())
    {
        std::cout << "unknown scenario " << scenario << std::endl;
        return 2;
    }

    {
        Host host (argv[2], argv[3]);
        scenarioFile = argc > 4 ? juce::String (argv[4]) : juce::String();
        check (host.describe(), "the " + host.formatName + " module at " + host.modulePath + " describes a plug-in");

        if (failed == 0)
            found->second (host);
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
