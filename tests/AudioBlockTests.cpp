/*
 * Drives the sampler processor through whole blocks and direct calls: the fixture writes wave
 * files, loads them as sounds and renders blocks with an optional note-on, and the tests check how
 * the input mixes with the voices, when a file list is loaded, and how parameter values become
 * each sound's settings. Loading turns on two flags the processor shares with other threads:
 * reloadRequested, raised when the list changes, and loading, held while a load runs. A block that
 * meets a running load keeps the request for a later block. A derived fixture restores saved
 * states and measures the played pitch from zero crossings.
 */
#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{

// Indices into processor.params in the order the tests address them, from 0 for volume to 13 for
// msec.
enum { volume, pan, attack, decay, sustain, release, curve,
       rndpitch, rnddecay, vel2vol, vel2offs, vel2prob, probabl, msec };

// gtest builds a fresh fixture for each test, so every test starts with its own processor and its
// own written files.
class AudioBlock : public ::testing::Test
{
protected:
    SampleFileFixture files;
    VornackKestrophonicAudioProcessor processor;

    // Values are normalised to 0..1 and go through the host-notifying path, as an automation
    // change would.
    void set (int index, float value) { processor.params[(size_t) index]->setValueNotifyingHost (value); }

    // A sound must exist at the index; a sound of another class makes the reference cast throw
    // std::bad_cast.
    juce::SamplerSoundLog& sound (int index = 0)
    {
        return dynamic_cast<juce::SamplerSoundLog&> (*processor.synth.getSound (index));
    }

    void loadOneFile()
    {
        processor.setSetting ("filenames", files.writeWav ("a.wav", 48000.0, 1, 48000, 0.0, 0.5f).getFullPathName());
        // Loads at once; the request that setSetting raised is then cleared so the next block does
        // not load the list again.
        processor.loadSamples (true);
        processor.reloadRequested = false;
        ASSERT_EQ (processor.synth.getNumSounds(), 1);
    }

    /** Renders one block of `numSamples` with a note-on at the start, input on channel 0. */
    juce::AudioBuffer<float> render (float input, bool withNote, int numSamples = 256)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        // Only channel 0 gets the input, so channel 1 carries the voices alone.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), input, numSamples);

        juce::MidiBuffer midi;
        if (withNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        processor.processBlock (buffer, midi);
        return buffer;
    }

    void makeDeterministic()
    {
        // No random pitch, decay spread, velocity offset or velocity probability, and probability
        // 1, so a note renders the same way every time.
        for (auto [index, value] : { std::pair { rndpitch, 0.0f }, { rnddecay, 0.0f }, { vel2offs, 0.0f },
                                     { vel2prob, 0.0f }, { probabl, 1.0f } })
            set (index, value);
    }

    void prepareMonoInStereoOut()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        // 256-sample blocks match render's default length.
        processor.prepareToPlay (48000.0, 256);
    }
};

TEST_F (AudioBlock, TheInputStaysUnderTheVoices)
{
    prepareMonoInStereoOut();
    loadOneFile();
    makeDeterministic();

    const auto withoutInput = render (0.0f, true);
    // Stopping every voice lets the second note start from the same state as the first.
    processor.synth.allNotesOff (0, false);
    const auto withInput = render (0.25f, true);

    float voicePeak = 0.0f;

    for (int i = 0; i < 256; ++i)
    {
        voicePeak = std::max (voicePeak, std::abs (withoutInput.getSample (1, i)));
        // Channel 0 holds input plus voice, so the difference of the two renders leaves the 0.25
        // input alone, up to rounding.
        ASSERT_NEAR (withInput.getSample (0, i) - withoutInput.getSample (0, i), 0.25f, 1.0e-5f) << i;
        // Channel 1 has no input, so it must match exactly: the input neither reaches it nor
        // changes the voice.
        ASSERT_EQ (withInput.getSample (1, i), withoutInput.getSample (1, i)) << i;
    }

    EXPECT_GT (voicePeak, 0.01f) << "the note sounds on the channel above the input";
}

TEST_F (AudioBlock, TheFirstBlockLoadsTheNamedFiles)
{
    prepareMonoInStereoOut();
    EXPECT_EQ (processor.synth.getNumSounds(), 0) << "no list yet, nothing to load";

    processor.setSetting ("filenames", files.writeWav ("a.wav", 48000.0, 1, 4800).getFullPathName());
    ASSERT_TRUE (processor.reloadRequested.load());

    // The first block serves the request that setSetting raised.
    render (0.0f, false);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_FALSE (processor.reloadRequested.load());

    // A later request loads the list anew.
    processor.setSetting ("filenames", processor.settings["filenames"] + "\n" + files.writeWav ("b.wav", 48000.0, 1, 4800).getFullPathName());
    processor.reloadRequested = true;
    render (0.0f, false);
    EXPECT_EQ (processor.synth.getNumSounds(), 2);
}

TEST_F (AudioBlock, ARequestMetByARunningLoadIsNotLost)
{
    prepareMonoInStereoOut();
    processor.setSetting ("filenames", files.writeWav ("a.wav", 48000.0, 1, 4800).getFullPathName());

    // While loading is held, the block neither loads nor clears the request.
    processor.loading = true; // a load on the host's other thread
    render (0.0f, false);
    EXPECT_TRUE (processor.reloadRequested.load());
    EXPECT_EQ (processor.synth.getNumSounds(), 0);

    processor.loading = false;
    render (0.0f, false);
    EXPECT_FALSE (processor.reloadRequested.load());
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
}

TEST_F (AudioBlock, DefaultParametersBecomeTheseSoundSettings)
{
    loadOneFile();

    // Decay and release carry random spread, so 200 draws check the range rather than one value.
    for (int run = 0; run < 200; ++run)
    {
        processor.updateSoundParameters();
        const auto e = sound().envelopeParameters.load();

        EXPECT_FLOAT_EQ (e.attack, 0.15f);
        EXPECT_EQ (e.sustain, 0.0f);
        // Ranges 0.36 to 0.54 and 0.16 to 0.24 allow up to 1.5 times the base; the 0.9999 factor
        // admits rounding just below it.
        ASSERT_GE (e.decay, 0.36f * 0.9999f);
        ASSERT_LT (e.decay, 0.54f);
        ASSERT_GE (e.release, 0.16f * 0.9999f);
        ASSERT_LT (e.release, 0.24f);
        // A fixed ratio of 2.25 shows that one random factor scales both times.
        EXPECT_NEAR (e.decay / e.release, 0.36f / 0.16f, 1.0e-4f) << "one spread for both";
    }

    EXPECT_NEAR (sound().gain.load(), 9.9291f, 1.0e-3f);
    EXPECT_EQ (sound().pan.load(), 0.0f);
    EXPECT_EQ (sound().curveType.load(), 0);
    EXPECT_FALSE (sound().milliseconds.load());
    EXPECT_EQ (sound().randomPitch.load(), 0.0f);
    EXPECT_EQ (sound().randomOther.load(), 0.25f);
    EXPECT_EQ (sound().probability.load(), 1.0f);
    EXPECT_EQ (sound().velocityToVolume.load(), 0.0f);
    EXPECT_EQ (sound().velocityToOffset.load(), 0.35f);
    EXPECT_EQ (sound().velocityToProbability.load(), 0.5f);
    // No prepareToPlay has run in this test, so no host rate has replaced the processor's working
    // rate.
    EXPECT_EQ (sound().playbackRate.load(), 96000.0f) << "not prepared: the working rate stays";
}

TEST_F (AudioBlock, ParameterMapping)
{
    loadOneFile();

    struct Case
    {
        const char* what;
        int parameter;
        float value;
        std::function<float (juce::SamplerSoundLog&)> read;
        float expected;
        float tolerance;
    };

    auto gain = [] (juce::SamplerSoundLog& s) { return s.gain.load(); };
    auto panOf = [] (juce::SamplerSoundLog& s) { return s.pan.load(); };
    auto curveOf = [] (juce::SamplerSoundLog& s) { return (float) s.curveType.load(); };
    auto msecOf = [] (juce::SamplerSoundLog& s) { return s.milliseconds.load() ? 1.0f : 0.0f; };
    auto envelope = [] (float juce::ADSR::Parameters::* field)
    {
        return [field] (juce::SamplerSoundLog& s) { return s.envelopeParameters.load().*field; };
    };

    // Pan maps 0..1 to -1..1; curve scales by nine, so 0.5 gives 4.5, rounded to type 5; msec
    // switches on at 0.5; attack, decay and release of 0 are floored to 0.001.
    const Case cases[] = {
        { "volume 0",   volume, 0.0f,  gain, 0.0f, 0.0f },
        { "volume 0.5", volume, 0.5f,  gain, 9.9291f, 1.0e-3f },
        { "volume 1",   volume, 1.0f,  gain, 79.43282f, 1.0e-3f },
        { "pan 0",      pan, 0.0f,  panOf, -1.0f, 0.0f },
        { "pan 0.5",    pan, 0.5f,  panOf, 0.0f, 0.0f },
        { "pan 1",      pan, 1.0f,  panOf, 1.0f, 0.0f },
        { "curve 0",    curve, 0.0f, curveOf, 0.0f, 0.0f },
        { "curve 1/9",  curve, 1.0f / 9.0f, curveOf, 1.0f, 0.0f },
        { "curve 2/9",  curve, 2.0f / 9.0f, curveOf, 2.0f, 0.0f },
        { "curve 0.5",  curve, 0.5f, curveOf, 5.0f, 0.0f },
        { "msec 0.49",  msec, 0.49f, msecOf, 0.0f, 0.0f },
        { "msec 0.5",   msec, 0.5f, msecOf, 1.0f, 0.0f },
        { "attack 0",   attack, 0.0f, envelope (&juce::ADSR::Parameters::attack), 0.001f, 0.0f },
        { "attack 1",   attack, 1.0f, envelope (&juce::ADSR::Parameters::attack), 1.0f, 0.0f },
        { "sustain 1",  sustain, 1.0f, envelope (&juce::ADSR::Parameters::sustain), 1.0f, 0.0f },
        { "decay 0",    decay, 0.0f, envelope (&juce::ADSR::Parameters::decay), 0.001f, 0.0f },
        { "release 0",  release, 0.0f, envelope (&juce::ADSR::Parameters::release), 0.001f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case keeps every other parameter at its default, so only one value
        // differs.
        VornackKestrophonicAudioProcessor fresh;
        fresh.setSetting ("filenames", processor.settings["filenames"]);
        fresh.loadSamples (true);
        fresh.params[(size_t) c.parameter]->setValueNotifyingHost (c.value);
        fresh.updateSoundParameters();

        auto& s = dynamic_cast<juce::SamplerSoundLog&> (*fresh.synth.getSound (0));
        EXPECT_NEAR (c.read (s), c.expected, c.tolerance) << c.what;
    }
}

TEST_F (AudioBlock, WithoutRandomSpreadDecayAndReleaseAreSquares)
{
    loadOneFile();
    // With no spread each time is the square of its value: 0.5 gives 0.25, and 0.02 gives 0.0004.
    set (rnddecay, 0.0f);
    set (decay, 0.5f);
    set (release, 0.02f);
    processor.updateSoundParameters();

    const auto e = sound().envelopeParameters.load();
    EXPECT_EQ (e.decay, 0.25f);
    EXPECT_EQ (e.release, 0.001f) << "0.0004 is floored";
    // The processor's own copy carries the same decay as the sound.
    EXPECT_EQ (processor.envelopeParameters.load().decay, 0.25f);

    set (decay, 1.0f);
    set (rnddecay, 1.0f);
    // Full spread on decay 1 keeps every draw from 1 up to below 3.
    for (int run = 0; run < 200; ++run)
    {
        processor.updateSoundParameters();
        const auto d = sound().envelopeParameters.load().decay;
        ASSERT_GE (d, 1.0f);
        ASSERT_LT (d, 3.0f);
    }
}

TEST_F (AudioBlock, OnlyAPlausibleHostRateBecomesThePlaybackRate)
{
    loadOneFile();

    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.updateSoundParameters();
    EXPECT_EQ (sound().playbackRate.load(), 44100.0f);

    // Each rejected rate leaves the last accepted 44100 in place.
    for (double implausible : { 500.0, 999.0, 0.0, 20000000000.0 })
    {
        processor.setRateAndBufferSizeDetails (implausible, 256);
        processor.updateSoundParameters();
        EXPECT_EQ (sound().playbackRate.load(), 44100.0f) << implausible;
    }
}

//==============================================================================
/** The frequency of a steady tone from its rising zero crossings; 0 without two. */
double frequencyOf (const float* samples, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Linear interpolation between the two samples: -0.5 then 0.5 puts the crossing
            // halfway, at (i - 1) + 0.5.
            const auto at = (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - (double) samples[i]);
            first = crossings++ == 0 ? at : first;
            last = at;
        }
    }

    // Crossings minus one full periods span last - first samples: 11 crossings over 1000 samples
    // at 48000 Hz give 480 Hz.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

class StateRestore : public AudioBlock
{
protected:
    void restore (const juce::String& filenames, bool withList = true)
    {
        juce::XmlElement settings ("settings");
        // Every restored state carries this sustain value alongside its list.
        settings.setAttribute ("sustain", "1.0000");

        if (withList)
            settings.setAttribute ("filenames", filenames);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (settings, block);
        // The block is the XML in the binary form copyXmlToBinary writes.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** Plays note 60, the sounds' own pitch, for a fifth of a second after
        stopping every voice, and measures the pitch past the attack. */
    double play()
    {
        processor.synth.allNotesOff (0, false);
        // 38 blocks of 256 give 9728 samples, about 0.2 s at 48 kHz.
        const int blockSize = 256, numBlocks = 38;
        juce::AudioBuffer<float> output (1, blockSize * numBlocks);

        for (int b = 0; b < numBlocks; ++b)
        {
            // Only the first block starts the note; later blocks let it sound on.
            const auto block = render (0.0f, b == 0, blockSize);
            output.copyFrom (0, b * blockSize, block, 1, 0, blockSize);
        }

        // Measuring from sample 2400, 50 ms in, skips the attack.
        const int from = 2400;
        return frequencyOf (output.getReadPointer (0, from), output.getNumSamples() - from, 48000.0);
    }
};

TEST_F (StateRestore, ARestoredListThatDiffersPlaysFromTheNextBlock)
{
    prepareMonoInStereoOut();
    makeDeterministic();
    const auto low = files.writeWav ("441.wav", 48000.0, 1, 48000, 441.0).getFullPathName();
    const auto high = files.writeWav ("600.wav", 48000.0, 1, 48000, 600.0).getFullPathName();

    restore (low);
    EXPECT_NEAR (play(), 441.0, 0.5);
    EXPECT_FALSE (processor.reloadRequested.load());

    // A host recalls another preset while the instrument plays.
    restore (high);
    // A list that differs from the loaded one raises the request; the next block of play serves
    // it.
    EXPECT_TRUE (processor.reloadRequested.load());
    EXPECT_NEAR (play(), 600.0, 0.5);

    // The same list again loads nothing: the sound stays the very same object.
    const auto* loaded = processor.synth.getSound (0).get();
    restore (high);
    EXPECT_FALSE (processor.reloadRequested.load());
    render (0.0f, false);
    EXPECT_EQ (processor.synth.getSound (0).get(), loaded);

    // A state without a list, or with an empty one, keeps the sounds and asks for nothing.
    for (const bool withList : { false, true })
    {
        restore ({}, withList);
        EXPECT_FALSE (processor.reloadRequested.load()) << withList;
    }

    // A block that is not used changes nothing and asks for nothing either.
    processor.setStateInformation ("VC2!", 4);
    EXPECT_FALSE (processor.reloadRequested.load());
    EXPECT_NEAR (play(), 600.0, 0.5);
}

TEST_F (StateRestore, ARestoreDuringALoadOnTheOtherThreadIsNotLost)
{
    prepareMonoInStereoOut();
    makeDeterministic();
    const auto low = files.writeWav ("441.wav", 48000.0, 1, 48000, 441.0).getFullPathName();
    const auto high = files.writeWav ("600.wav", 48000.0, 1, 48000, 600.0).getFullPathName();

    restore (low);
    EXPECT_NEAR (play(), 441.0, 0.5);

    // The host's other thread is loading (prepareToPlay, say) when a state with
    // another list arrives: the block that meets the running load keeps the request.
    processor.loading = true;
    restore (high);
    render (0.0f, false);
    EXPECT_TRUE (processor.reloadRequested.load());

    processor.loading = false;
    // Once loading is released, the first block of play loads the new list.
    EXPECT_NEAR (play(), 600.0, 0.5);
    EXPECT_FALSE (processor.reloadRequested.load());
}

} // namespace
