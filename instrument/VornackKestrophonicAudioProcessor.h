#pragma once

#include "AudioParameterFloatVornack.h"
#include "AudioProcessorVornack.h"
#include "SampleSynthesiser.h"
#include "SamplerSoundLog.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The sample-player instrument: 14 parameters, a synthesiser of 128 sample
    voices, and the sounds loaded from the files named in "filenames".
*/
class VornackKestrophonicAudioProcessor : public juce::AudioProcessorVornack
{
public:
    VornackKestrophonicAudioProcessor();
    ~VornackKestrophonicAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Restores the state as the base does, then raises the reload request when
        the restored "filenames" differ from the list the sounds were loaded
        from, so that the next block plays the restored samples. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateParameters() override {}
    std::pair<float, float> processStereoSample (std::pair<float, float> frame) override;

    //==============================================================================
    /** Copies the parameter values into every loaded sound. Audio thread (each
        block) and message thread (editor). */
    void updateSoundParameters();

    /** Replaces the sounds with the files named in "filenames". Without force it
        loads only while no sound is loaded. */
    void loadSamples (bool force);
    /** Adds the sound of one file, with the notes and root note of its index. */
    void loadSampleFile (juce::String path, int index, int count);
    void clearSounds();

    /** The notes that play the file at this index of a list of count tokens:
        all 128 for a list of one, else index, index + count, ... below
        128 - count. A file that gets none is not loaded. */
    static juce::BigInteger notesForFile (int index, int count);

    /** The most sounds a load can add: a file gets at least one note or is not
        loaded, and there are 128 notes. */
    static constexpr int maxLoadedSounds = 128;

    //==============================================================================
    static constexpr int numParameters = 14;

    std::atomic<bool> loading { false };
    std::atomic<bool> reloadRequested { true };
    /** The synthesiser's number of sounds, for readers that must not wait on its
        lock (the editor's panel); the loader updates it with every change. */
    std::atomic<int> soundCount { 0 };
    std::array<juce::RangedAudioParameter*, numParameters> params {};
    SampleSynthesiser synth;
    std::int32_t numVoices = 128;
    juce::SamplerSoundLog::AtomicEnvelopeParameters envelopeParameters;
    juce::AudioFormatManager formatManager;

private:
    float parameterValue (int index) const;
    void copySettingsInto (juce::SamplerSoundLog&);

    /** Sounds taken out of the synthesiser while voices may still play them. The
        loader keeps the last reference, so a voice that finishes never frees a
        sample buffer on the audio thread; a later load or the destructor does. */
    juce::ReferenceCountedArray<juce::SynthesiserSound> retiredSounds;

    /** The "filenames" value that the sounds were last loaded from; read and
        written under `settingsLock`, like the map it was copied from. */
    juce::String loadedFilenames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornackKestrophonicAudioProcessor)
};
