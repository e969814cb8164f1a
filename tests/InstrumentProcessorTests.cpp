/*
 * Checks the processor as a host meets it: its parameter list against a table, the state of a new
 * instance, its simple overrides, which bus layouts it accepts, that two instances share nothing,
 * and what one block does with no sound loaded. Each test builds its own processor, so the tests
 * need no order among themselves. Parameters are reached both through the processor's params array
 * and through the host's list, and the two must hold the same object at each index.
 */
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

using juce::AudioParameterFloatVornack;

namespace
{

/** The host's view of a parameter: the calls a host makes go through the base class. */
const juce::AudioProcessorParameter& host (const juce::AudioProcessorParameter& p) { return p; }

// One expected float parameter. Each field is compared as it stands, the kind as a plain number
// and the unit as its label text.
struct Row
{
    const char* id;
    const char* name;
    int kind;
    float minimum, maximum, defaultValue;
    const char* unit;
};

// Rows follow the order in which the processor lists its float parameters; the fourteenth
// parameter, a bool, has no row and is checked after the loop.
const Row table[] = {
    { "volume",   "Volume",             5,  0.0f,    1.0f,   0.5f,  "dB" },
    { "pan",      "Pan",                11, -100.0f, 100.0f, 0.5f,  "%"  },
    { "attack",   "Attack Time",        7,  0.001f,  100.0f, 0.15f, "ms" },
    { "decay",    "Decay Time",         7,  0.01f,   100.0f, 0.6f,  "ms" },
    { "sustain",  "Sustain Level",      2,  0.0f,    100.0f, 0.0f,  "%"  },
    { "release",  "Release Time",       7,  0.01f,   100.0f, 0.4f,  "ms" },
    { "curve",    "Decay Curve",        10, 0.0f,    1.0f,   0.0f,  ""   },
    { "rndpitch", "Random Pitch",       2,  0.0f,    100.0f, 0.0f,  "%"  },
    { "rnddecay", "Random Other",       2,  0.0f,    100.0f, 0.25f, "%"  },
    { "vel2vol",  "Vel > Volume",       2,  0.0f,    100.0f, 0.0f,  "%"  },
    { "vel2offs", "Vel > Sample Start", 2,  0.0f,    100.0f, 0.35f, "%"  },
    { "vel2prob", "Vel > Probability",  2,  0.0f,    100.0f, 0.5f,  "%"  },
    { "probabl",  "Probability",        2,  0.0f,    100.0f, 1.0f,  "%"  },
};

TEST (InstrumentProcessor, FourteenParametersInTableOrder)
{
    VornackKestrophonicAudioProcessor p;
    const auto& list = p.getParameters();
    ASSERT_EQ (list.size(), 14);

    // Only the first 13 entries are floats, so the loop stops before index 13.
    for (int i = 0; i < 13; ++i)
    {
        const auto& row = table[i];
        auto* f = dynamic_cast<AudioParameterFloatVornack*> (list[i]);
        ASSERT_NE (f, nullptr) << row.id;
        EXPECT_EQ ((void*) p.params[(size_t) i], (void*) f) << row.id;
        EXPECT_EQ (f->getParameterID(), row.id);
        EXPECT_EQ (f->getName (100), row.name);
        EXPECT_EQ (f->kind, row.kind) << row.id;
        EXPECT_EQ (f->minimum, row.minimum) << row.id;
        EXPECT_EQ (f->maximum, row.maximum) << row.id;
        EXPECT_EQ (f->defaultValue, row.defaultValue) << row.id;
        // The current value and the default seen through the base class must both equal the row's
        // default, so a new parameter starts at its default.
        EXPECT_EQ (f->get(), row.defaultValue) << row.id;
        EXPECT_EQ (host (*f).getDefaultValue(), row.defaultValue) << row.id;
        EXPECT_EQ (f->unitLabel, row.unit) << row.id;
        // The host's index must match the position in the list, which ties the table order to the
        // order the processor adds its parameters.
        EXPECT_EQ (list[i]->getParameterIndex(), i);
    }

    // Index 6 is the curve row. At its default of 0 it has ten steps and selects the first of its
    // three choices.
    auto* curve = dynamic_cast<AudioParameterFloatVornack*> (list[6]);
    EXPECT_EQ (curve->getChoices(), (std::vector<std::string> { "Log", "1/x", "Atan" }));
    EXPECT_EQ (curve->stepCount, 10);
    EXPECT_EQ (curve->getChoiceIndex(), 0);

    // The last entry is a bool that is off by default, and the host sees 0 as "Off" and 1 as "On".
    auto* msec = dynamic_cast<juce::AudioParameterBool*> (list[13]);
    ASSERT_NE (msec, nullptr);
    EXPECT_EQ ((void*) p.params[13], (void*) msec);
    EXPECT_EQ (msec->getParameterID(), "msec");
    EXPECT_EQ (msec->getName (100), "Milliseconds");
    EXPECT_FALSE (msec->get());
    EXPECT_EQ (host (*msec).getDefaultValue(), 0.0f);
    EXPECT_EQ (host (*msec).getText (0.0f, 100), "Off");
    EXPECT_EQ (host (*msec).getText (1.0f, 100), "On");
}

TEST (InstrumentProcessor, NewProcessorState)
{
    VornackKestrophonicAudioProcessor p;

    // Voices are fixed at 128 from construction, while sounds stay at zero until a load. A new
    // instance starts with reloadRequested set and loading clear.
    EXPECT_EQ (p.synth.getNumVoices(), 128);
    EXPECT_EQ (p.synth.getNumSounds(), 0);
    EXPECT_TRUE (p.settings.empty());
    EXPECT_TRUE (p.reloadRequested.load());
    EXPECT_FALSE (p.loading.load());

    // The envelope's starting values are not the table's defaults, so they are checked on their
    // own.
    EXPECT_EQ (p.envelopeParameters.attack, 0.1f);
    EXPECT_EQ (p.envelopeParameters.decay, 0.1f);
    EXPECT_EQ (p.envelopeParameters.sustain, 1.0f);
    EXPECT_EQ (p.envelopeParameters.release, 0.1f);

    juce::StringArray formatNames;
    for (auto* format : p.formatManager)
        formatNames.add (format->getFormatName());
    // At least four formats must be registered, and a failure prints their names. WAV is the
    // default format.
    EXPECT_GE (formatNames.size(), 4) << formatNames.joinIntoString (", ").toStdString();
    EXPECT_EQ (p.formatManager.getDefaultFormat()->getFormatName(), "WAV file");

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (InstrumentProcessor, SimpleOverrides)
{
    VornackKestrophonicAudioProcessor p;

    EXPECT_EQ (p.getName(), "Vornack Kestrophonic");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is one program. Asking for program 3 leaves program 0 current, every index, even -1 or
    // 100, has an empty name, and renaming changes nothing.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int index : { -1, 0, 1, 100 })
        EXPECT_TRUE (p.getProgramName (index).isEmpty()) << index;
    p.changeProgramName (0, "Renamed");
    EXPECT_TRUE (p.getProgramName (0).isEmpty());

    // The per-sample hook gives silence for any input, so (0.5, -0.25) comes back as (0, 0).
    const auto frame = p.processStereoSample ({ 0.5f, -0.25f });
    EXPECT_EQ (frame.first, 0.0f);
    EXPECT_EQ (frame.second, 0.0f);
}

TEST (InstrumentProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case { Set input; Set output; bool accepted; };
    // The output must be mono or stereo, while the input may be stereo, mono, 5.1 or disabled.
    const Case cases[] = {
        { Set::stereo(),        Set::stereo(),         true  },
        { Set::mono(),          Set::mono(),           true  },
        { Set::disabled(),      Set::stereo(),         true  },
        { Set::create5point1(), Set::mono(),           true  },
        { Set::stereo(),        Set::create5point1(),  false },
        { Set::stereo(),        Set::quadraphonic(),   false },
        { Set::stereo(),        Set::disabled(),       false },
    };

    VornackKestrophonicAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // A layout with no output bus at all is refused.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (Set::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutputBus));
}

TEST (InstrumentProcessor, InstancesAreIndependent)
{
    // Both instances come from the plugin's creation function, the same way a host gets them.
    std::unique_ptr<juce::AudioProcessor> a (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b (createPluginFilter());

    auto& first = dynamic_cast<VornackKestrophonicAudioProcessor&> (*a);
    auto& second = dynamic_cast<VornackKestrophonicAudioProcessor&> (*b);

    // Changing the first instance's volume, settings and reload flag must leave the second at 0.5,
    // empty and still flagged. The two must not share parameter objects or voices.
    first.params[0]->setValueNotifyingHost (0.9f);
    first.setSetting ("filenames", "/tmp/a.wav");
    first.reloadRequested = false;

    EXPECT_FLOAT_EQ (second.params[0]->getValue(), 0.5f);
    EXPECT_TRUE (second.settings.empty());
    EXPECT_TRUE (second.reloadRequested.load());
    EXPECT_NE ((void*) first.params[0], (void*) second.params[0]);
    EXPECT_NE (first.synth.getVoice (0), second.synth.getVoice (0));
}

TEST (InstrumentProcessor, BlockWithoutSoundsKeepsInputAndSilencesTheRest)
{
    VornackKestrophonicAudioProcessor p;

    // Mono in and stereo out, so channel 1 of the buffer has no input behind it.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // No sound is loaded, so the note makes no sound. Channel 0 keeps its input of 0.5, and
    // channel 1 is cleared from 0.5 to 0.
    p.processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.5f) << i;
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
    }
}

} // namespace
