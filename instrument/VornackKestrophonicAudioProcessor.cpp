#include "VornackKestrophonicAudioProcessor.h"

#include "KestrophonicEditor.h"
#include "SampleFileScreen.h"
#include "SampleFormats.h"
#include "SamplerVoiceLog.h"

using juce::AudioParameterFloatVornack;

namespace
{
    // Indexes into `params`, in the host's parameter order.
    enum ParameterIndex
    {
        volume, pan, attack, decay, sustain, release, curve,
        rndpitch, rnddecay, vel2vol, vel2offs, vel2prob, probabl, msec
    };
}

VornackKestrophonicAudioProcessor::VornackKestrophonicAudioProcessor()
{
    // Readers that decode a whole file up front decode only what a sound keeps.
    registerSampleFormats (formatManager, juce::SamplerSoundLog::maxSeconds, juce::SamplerSoundLog::extraSamples);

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

    synth.reserveStealingSpace();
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
    loadSamples (false);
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

    // The request is taken before the load reads "filenames", so a drop that
    // lands while this load runs raises it again and the next block loads anew.
    if (reloadRequested.exchange (false))
        loadSamples (true);

    updateSoundParameters();
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
}

//==============================================================================
/*  How the audio thread and the message thread share the sound engine:

    - `loading` is a test-and-set (exchange): of two threads that start a load at
      once, one loads and the other returns. A forced load that is turned away
      raises `reloadRequested` again, so the request is served by the next block.
    - `reloadRequested` is cleared by the block before it loads; a request raised
      during the load survives it.
    - "filenames" is copied out of the settings map under `settingsLock`, the only
      time the audio thread touches the map, and only while loading. The copy
      that a load uses is kept as `loadedFilenames` under the same lock.
    - A restored state compares its "filenames" with `loadedFilenames` under that
      lock and raises `reloadRequested` when they differ. Whichever side takes
      the lock first, either the load in progress reads the restored list or the
      restore raises the request; the normal block only tests the atomic flag.
    - The sound list is changed only under the synthesiser's lock, which is never
      held while a file is read, nor while sample memory is allocated or freed:
      a load swaps the whole list for an empty one with room for every sound it
      can add, reads each file into a new sound, and then adds it, a pointer
      store. updateSoundParameters walks the list under the same lock, briefly.
      `soundCount` follows the list for the editor's panel, which reads it
      without that lock.
    - Each sound's settings and `envelopeParameters` are lock-free atomics, so both
      threads may write them while starting voices read them.
    - A normal block allocates nothing: sounds the loader removes are parked in
      `retiredSounds`. The loader frees those no voice plays at once, and the rest
      at a later load, so a voice that finishes never frees a sample buffer.
*/

float VornackKestrophonicAudioProcessor::parameterValue (int index) const
{
    return params[(size_t) index]->getValue();
}

void VornackKestrophonicAudioProcessor::updateSoundParameters()
{
    const auto spread = 2.0f * (juce::Random().nextFloat() * parameterValue (rnddecay)) + 1.0f;
    const auto timeSetting = [] (float x) { return juce::jlimit (0.001f, 10.0f, x); };

    juce::ADSR::Parameters envelope;
    envelope.attack  = timeSetting (parameterValue (attack));
    envelope.decay   = timeSetting (parameterValue (decay) * parameterValue (decay) * spread);
    envelope.sustain = juce::jlimit (0.0f, 1.0f, parameterValue (sustain));
    envelope.release = timeSetting (parameterValue (release) * parameterValue (release) * spread);
    envelopeParameters.store (envelope);

    const juce::ScopedLock sl (synth.getLock());

    for (int i = 0; i < synth.getNumSounds(); ++i)
        if (auto* sound = dynamic_cast<juce::SamplerSoundLog*> (synth.getSound (i).get()))
            copySettingsInto (*sound);
}

void VornackKestrophonicAudioProcessor::copySettingsInto (juce::SamplerSoundLog& sound)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    const auto hostRate = getSampleRate();
    if (hostRate > 999.0 && hostRate < 10000000001.0)
        workingSampleRate = hostRate;

    sound.playbackRate.store ((float) ((double) oversamplingFactor * workingSampleRate.load()), relaxed);
    sound.curveType.store (static_cast<AudioParameterFloatVornack*> (params[curve])->getChoiceIndex(), relaxed);
    sound.envelopeParameters.store (envelopeParameters.load());

    const auto x = (double) parameterValue (volume);
    sound.gain.store ((float) ((x * x) * (x * 7.943282127380371)) * 10.0f, relaxed);
    sound.pan.store (parameterValue (pan) * 2.0f - 1.0f, relaxed);
    sound.randomPitch.store (parameterValue (rndpitch), relaxed);
    sound.randomOther.store (parameterValue (rnddecay), relaxed);
    sound.probability.store (parameterValue (probabl), relaxed);
    sound.velocityToVolume.store (parameterValue (vel2vol), relaxed);
    sound.velocityToOffset.store (parameterValue (vel2offs), relaxed);
    sound.velocityToProbability.store (parameterValue (vel2prob), relaxed);
    sound.milliseconds.store (parameterValue (msec) >= 0.5f, relaxed);
}

//==============================================================================
void VornackKestrophonicAudioProcessor::loadSamples (bool force)
{
    if (loading.exchange (true))
    {
        if (force)
            reloadRequested = true;

        return;
    }

    juce::String filenames;
    bool replace = false;
    {
        const juce::ScopedLock sl (settingsLock);
        filenames = settings["filenames"];
        replace = filenames.isNotEmpty() && (force || synth.getNumSounds() == 0);

        // Taken with the copy, so a state restored at any moment either finds
        // this list here or has its own list read by this load.
        if (replace)
            loadedFilenames = filenames;
    }

    if (replace)
    {
        clearSounds();

        // Sounds only the retired list holds are played by no voice, and no voice
        // can take them up again: free them here, before the new files are read.
        for (int i = retiredSounds.size(); --i >= 0;)
            if (retiredSounds.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                retiredSounds.remove (i);

        // Every line feed ends a path. A double quote is a character like any
        // other: no Windows path holds one, and a Linux path may.
        juce::StringArray tokens;
        tokens.addTokens (filenames, "\n", "");

        for (int i = 0; i < tokens.size(); ++i)
            if (tokens[i].length() > 1 && ! notesForFile (i, tokens.size()).isZero())
                loadSampleFile (tokens[i], i, tokens.size());
    }

    loading = false;
}

juce::BigInteger VornackKestrophonicAudioProcessor::notesForFile (int index, int count)
{
    juce::BigInteger notes;

    if (count <= 1)
        notes.setRange (0, 128, true);
    else
        for (int note = index; note < 128 - count; note += count)
            notes.setBit (note);

    return notes;
}

void VornackKestrophonicAudioProcessor::loadSampleFile (juce::String path, int index, int count)
{
    // Only a regular file is opened, and only once its header has passed the
    // checks of SampleFileScreen; anything else is passed over like a file no
    // format can read.
    const auto reader = SampleFileScreen::createReaderFor (formatManager, juce::File (path));

    if (reader == nullptr)
        return;

    const auto rootNote = count <= 1 ? 60 : 60 - (index % count);
    juce::SynthesiserSound::Ptr sound (new juce::SamplerSoundLog (*reader, notesForFile (index, count), rootNote));
    auto& samplerSound = static_cast<juce::SamplerSoundLog&> (*sound);

    // A file that opens but holds no audio gives nothing a voice could play.
    if (! samplerSound.hasData())
        return;

    // Settings first, so the sound never plays with its construction values, even
    // when a block on another thread renders right after it is added. The list
    // has room for every sound a load adds (see clearSounds), so adding it under
    // the synthesiser's lock allocates nothing.
    copySettingsInto (samplerSound);
    synth.addSound (sound);
    soundCount = synth.getNumSounds();
}

void VornackKestrophonicAudioProcessor::clearSounds()
{
    // The list is swapped for an empty one that already has room for every sound
    // a load can add; the old sounds are retired and released after the swap,
    // outside the synthesiser's lock.
    juce::ReferenceCountedArray<juce::SynthesiserSound> old;
    old.ensureStorageAllocated (maxLoadedSounds);
    synth.swapSounds (old);
    retiredSounds.addArray (old);
    soundCount = 0;
}

void VornackKestrophonicAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    AudioProcessorVornack::setStateInformation (data, sizeInBytes);

    bool differs = false;
    {
        const juce::ScopedLock sl (settingsLock);
        const auto restored = settings.find ("filenames");

        // An empty list loads nothing (the sounds stay), so it asks for no load.
        differs = restored != settings.end() && restored->second.isNotEmpty()
                   && restored->second != loadedFilenames;
    }

    if (differs)
        reloadRequested = true;
}

double VornackKestrophonicAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VornackKestrophonicAudioProcessor::acceptsMidi() const            { return true; }
bool VornackKestrophonicAudioProcessor::producesMidi() const           { return false; }
bool VornackKestrophonicAudioProcessor::isMidiEffect() const           { return false; }

juce::AudioProcessorEditor* VornackKestrophonicAudioProcessor::createEditor()
{
    return new KestrophonicEditor (*this);
}

bool VornackKestrophonicAudioProcessor::hasEditor() const { return true; }

int VornackKestrophonicAudioProcessor::getNumPrograms()                         { return 1; }
int VornackKestrophonicAudioProcessor::getCurrentProgram()                      { return 0; }
void VornackKestrophonicAudioProcessor::setCurrentProgram (int)                 { loadSamples (true); }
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
