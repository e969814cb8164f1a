// What a host sees of the module: its description, the effect record of the
// VST 2.4 module, the parameters with their defaults, and a block without notes.

#include "HostSupport.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cmath>

namespace
{

// One row of parameterTable: the name a host must read for the parameter at that index, and its
// default on the host's 0 to 1 scale, compared within 1e-6.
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
    // The VST 2.4 module reports the format name "VST"; any other format skips the effect-record
    // branch and checks the name, version and default values through the framework's description
    // instead.
    const bool isVst2 = host.formatName == "VST";
    checkEqual (d.manufacturerName, juce::String ("Vornack"), "vendor");
    check (d.isInstrument, "reported as an instrument");
    checkEqual (d.pluginFormatName, host.formatName, "format");

    // For VST 2.4 the name is checked below through the effect's own name and vendor-version calls
    // rather than here.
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

        // The buffer is zeroed first, so a dispatcher call that writes nothing gives an empty
        // string rather than stack contents.
        auto text = [effect] (int opcode)
        {
            char buffer[256] = {};
            effect->dispatcher (effect, opcode, 0, 0, buffer, 0.0f);
            return juce::String (buffer);
        };

        // A four-character ID packed with its first character in the highest byte, as VST 2.4
        // unique IDs are.
        checkEqual (effect->uniqueID, (int) juce::ByteOrder::bigEndianInt ("Er7b"), "unique ID");
        checkEqual ((int) effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0x10000, "vendor version");
        checkEqual (effect->version, 0x10000, "effect version");
        checkEqual (text (effGetEffectName), juce::String ("Vornack Kestrophonic"), "effect name");
        checkEqual (text (effGetVendorString), juce::String ("Vornack"), "vendor string");
        checkEqual ((int) effect->dispatcher (effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), (int) kPlugCategSynth, "category");

        // Each flag is checked on its own, so a failure names the missing bit.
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
    // A shorter list fails here but still has its leading rows checked below.
    check (parameters.size() >= (int) std::size (parameterTable), "at least 14 parameters");

    // jmin keeps the index inside both the table and the module's list; parameters past the
    // table's end go unchecked.
    for (int i = 0; i < juce::jmin (parameters.size(), (int) std::size (parameterTable)); ++i)
    {
        const auto& row = parameterTable[i];
        const auto prefix = "parameter " + juce::String (i);
        checkEqual (parameters[i]->getName (100), juce::String (row.name), prefix + " name");
        // A fresh instance must hold its defaults as current values, so getValue is compared with
        // the table.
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
    // processBlock reads and writes one buffer, so it needs as many channels as the wider of the
    // input and output sides.
    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(),
                                                 instance->getTotalNumOutputChannels()), blockSize);
    // A non-zero fill tells a channel passed through from one cleared to silence.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, blockSize);

    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
    {
        // With two inputs and two outputs both outputs must still hold 0.25; with no inputs both
        // must be 0.0, compared exactly.
        const auto expected = ch < instance->getTotalNumInputChannels() ? input : 0.0f;
        bool asExpected = true;

        // Once one sample differs, the && keeps asExpected false for the rest of the block.
        for (int i = 0; i < blockSize; ++i)
            asExpected = asExpected && buffer.getSample (ch, i) == expected;

        check (asExpected, "output channel " + juce::String (ch) + " of a block without notes holds " + juce::String (expected));
    }

    // Pairs with prepareToPlay above before the instance goes out of scope.
    instance->releaseResources();
}

// Binds the scenario name "spine" to runSpine.
HostScenario spine { "spine", runSpine };

} // namespace
