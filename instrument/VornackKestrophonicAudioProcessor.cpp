#include "VornackKestrophonicAudioProcessor.h"

#include "SamplerVoiceLog.h"

using juce::AudioParameterFloatVornack;

VornackKestrophonicAudioProcessor::VornackKestrophonicAudioProcessor()
{
    formatManager.registerBasicFormats();

    struct Row
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        int kind;
        const char* unit;
    };

    // Index order is the host's parameter order and the editor's addressing.
    static const Row rows[] = {
        { "volume",   "Volume",             0.0f,   1.0f,   0.5f,  5,  "dB" },
        { "pan",      "Pan",                -100.0f, 100.0f, 0.5f, 11, "%"  },
        { "attack",   "Attack Time",        0.001f, 100.0f, 0.15f, 7,  "ms" },
        { "decay",    "Decay Time",         0.01f,  100.0f, 0.6f,  7,  "ms" },
        { "sustain",  "Sustain Level",      0.0f,   100.0f, 0.0f,  2,  "%"  },
        { "release",  "Release Time",       0.01f,  100.0f, 0.4f,  7,  "ms" },
        { nullptr,    nullptr,              0.0f,   0.0f,   0.0f,  10, ""   }, // "curve", choice form
        { "rndpitch", "Random Pitch",       0.0f,   100.0f, 0.0f,  2,  "%"  },
        { "rnddecay", "Random Other",       0.0f,   100.0f, 0.25f, 2,  "%"  },
        { "vel2vol",  "Vel > Volume",       0.0f,   100.0f, 0.0f,  2,  "%"  },
        { "vel2offs", "Vel > Sample Start", 0.0f,   100.0f, 0.35f, 2,  "%"  },
        { "vel2prob", "Vel > Probability",  0.0f,   100.0f, 0.5f,  2,  "%"  },
        { "probabl",  "Probability",        0.0f,   100.0f, 1.0f,  2,  "%"  },
    };

    int index = 0;

    for (const auto& row : rows)
    {
        juce::RangedAudioParameter* parameter = nullptr;

        if (row.id == nullptr)
            parameter = new AudioParameterFloatVornack ("curve", "Decay Curve", { "Log", "1/x", "Atan" });
        else
            parameter = new AudioParameterFloatVornack (row.id, row.name, row.minimum, row.maximum,
                                                        row.defaultValue, row.kind, row.unit);

        params[(size_t) index++] = parameter;
        addParameter (parameter);
    }

    auto* msec = new juce::AudioParameterBool (juce::ParameterID ("msec", 0), "Milliseconds", false);
    params[(size_t) index] = msec;
    addParameter (msec);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new juce::SamplerVoiceLog());
}

VornackKestrophonicAudioProcessor::~VornackKestrophonicAudioProcessor() = default;

//==============================================================================
const juce::String VornackKestrophonicAudioProcessor::getName() const
{
    return "Vornack Kestrophonic";
}

void VornackKestrophonicAudioProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
}

void VornackKestrophonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                                      juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // Channels below the input count keep the host's input; the voices add to it.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
}

double VornackKestrophonicAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VornackKestrophonicAudioProcessor::acceptsMidi() const            { return true; }
bool VornackKestrophonicAudioProcessor::producesMidi() const           { return false; }
bool VornackKestrophonicAudioProcessor::isMidiEffect() const           { return false; }

juce::AudioProcessorEditor* VornackKestrophonicAudioProcessor::createEditor()
{
    // Until the instrument has its own window, the host gets the framework's
    // generic editor over the same parameters.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VornackKestrophonicAudioProcessor::hasEditor() const { return true; }

int VornackKestrophonicAudioProcessor::getNumPrograms()                         { return 1; }
int VornackKestrophonicAudioProcessor::getCurrentProgram()                      { return 0; }
void VornackKestrophonicAudioProcessor::setCurrentProgram (int)                 {}
const juce::String VornackKestrophonicAudioProcessor::getProgramName (int)      { return {}; }
void VornackKestrophonicAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VornackKestrophonicAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

std::pair<float, float> VornackKestrophonicAudioProcessor::processStereoSample (std::pair<float, float>)
{
    return { 0.0f, 0.0f };
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornackKestrophonicAudioProcessor();
}
