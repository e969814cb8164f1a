/*
 * Tests SamplerVoiceLog as played through a juce::Synthesiser. A fixture builds voices and
 * in-memory sounds that makePlain sets to predictable values. The tests then read a voice's fields
 * right after a note-on, or render blocks and check the output. Covered are pitch ratio, start
 * offset, level, pan and their random spread, the probability gate, interpolation, channel mixing,
 * envelope setup, and when a voice becomes free. Voices must be added before sounds, because
 * makePlain reads the synth's rate.
 */
#include "SamplerSoundLog.h"
#include "SamplerVoiceLog.h"
#include "TestSignalReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using juce::SamplerSoundLog;
using juce::SamplerVoiceLog;

namespace
{

using State = ADSRLog::State;

/** A synthesiser with sampler voices at a given rate, and sounds built from
    in-memory signals with settings that make a note easy to predict: every
    note sounds, no randomness, start at 0, level gain / 8 (velocity ignored),
    centre pan, and an envelope that is 1 from the first sample.
*/
class SamplerVoiceLogTest : public ::testing::Test
{
protected:
    // Sets the synth rate before adding voices; each voice pointer is cast back so tests can read
    // its fields.
    void addVoices (int count, double rate)
    {
        synth.setCurrentPlaybackSampleRate (rate);

        for (int i = 0; i < count; ++i)
            voices.push_back (static_cast<SamplerVoiceLog*> (synth.addVoice (new SamplerVoiceLog())));
    }

    SamplerSoundLog& addSound (double rate, unsigned int channels, std::int64_t numSamples,
                               TestSignalReader::Signal signal, int root = 60)
    {
        // The reader lives only through the constructor, so later playback depends on the sound
        // holding its own copy of the samples.
        TestSignalReader reader (rate, channels, numSamples, std::move (signal));
        juce::BigInteger notes;
        notes.setRange (0, 128, true);

        auto* sound = new SamplerSoundLog (reader, notes, root);
        synth.addSound (sound);
        // Uses synth.getSampleRate(), so addVoices must already have set the rate.
        makePlain (*sound, synth.getSampleRate());
        return *sound;
    }

    // Gain 8 with velocityToVolume 0 makes the velocity weight 0.5, so amp = 8 × 0.5³ = 1. The
    // envelope (attack 0, decay 0, sustain 1, release 0) holds level 1 from the first sample.
    static void makePlain (SamplerSoundLog& s, double rate)
    {
        s.playbackRate = (float) rate;
        s.gain = 8.0f;
        s.pan = 0.0f;
        s.randomPitch = 0.0f;
        s.randomOther = 0.0f;
        s.probability = 1.0f;
        s.velocityToVolume = 0.0f;
        s.velocityToOffset = 0.0f;
        s.velocityToProbability = 0.0f;
        s.milliseconds = false;
        s.curveType = 0;
        s.envelopeParameters.store ({ 0.0f, 0.0f, 1.0f, 0.0f });
    }

    // A voice counts as busy while it still has a current sound.
    static bool sounding (const SamplerVoiceLog* v) { return v->getCurrentlyPlayingSound() != nullptr; }

    // Renders with an empty MIDI buffer, so only notes already started play.
    void render (juce::AudioBuffer<float>& buffer, int start, int num)
    {
        juce::MidiBuffer midi;
        synth.renderNextBlock (buffer, midi, start, num);
    }

    /** Plays many notes, one at a time, and calls check after each start. */
    template <typename Check>
    void repeatNotes (int count, int note, float velocity, Check&& check)
    {
        for (int i = 0; i < count; ++i)
        {
            synth.noteOn (1, note, velocity);
            check();
            // A stop without tail-off frees the single voice at once, so every round starts on a
            // free voice.
            synth.allNotesOff (0, false);
        }
    }

    juce::Synthesiser synth;
    std::vector<SamplerVoiceLog*> voices;
};

struct OtherSound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

} // namespace

//==============================================================================
TEST_F (SamplerVoiceLogTest, PitchRatioFollowsNoteRootAndBothRates)
{
    addVoices (1, 48000.0);
    addSound (44100.0, 1, 44100, [] (int, std::int64_t) { return 0.1f; });

    // Expected ratio is 2^((note - root) / 12) × source rate / playback rate, where 44100 / 48000
    // = 0.91875.
    const struct { int note; double ratio; } cases[] = {
        { 72, 1.8375 },               // an octave up: 2 x 44,100 / 48,000
        { 60, 0.91875 },              // own pitch, resampled
        { 48, 0.459375 },
        { 67, std::pow (2.0, 7.0 / 12.0) * 0.91875 },
    };

    for (auto& c : cases)
    {
        synth.noteOn (1, c.note, 1.0f);
        ASSERT_TRUE (sounding (voices[0]));
        EXPECT_NEAR (voices[0]->pitchRatio, c.ratio, 1e-12) << c.note;
        synth.allNotesOff (0, false);
    }
}

TEST_F (SamplerVoiceLogTest, LengthOfHundredRendersHundredAndOneSamples)
{
    // A 10 Hz file of 200 samples holds ten seconds: length 100, and the four
    // held samples behind it are the file's own.
    addVoices (1, 10.0);
    // At 10 Hz the ten-second cap gives length 100. Value i + 1 lets each output sample show which
    // source index it came from.
    auto& sound = addSound (10.0, 1, 200, [] (int, std::int64_t i) { return (float) (i + 1); });
    ASSERT_EQ (sound.length, 100);

    synth.noteOn (1, 60, 1.0f);
    // Same note as root and equal rates give ratio exactly 1, one source sample per output sample.
    ASSERT_EQ (voices[0]->pitchRatio, 1.0);

    juce::AudioBuffer<float> out (2, 200);
    out.clear();
    render (out, 0, 200);

    // Centre pan gives t = 0, so each side gets sqrt(0.5) × amp, with amp 1.
    const auto g = std::sqrt (0.5f); // amp 1 at centre pan

    // Positions 0 to 100 inclusive play, 101 samples; the last reads the held value 101 from the
    // file.
    for (int k = 0; k <= 100; ++k)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, k), (float) (k + 1) * g) << k;
        ASSERT_FLOAT_EQ (out.getSample (1, k), (float) (k + 1) * g) << k;
    }

    for (int k = 101; k < 200; ++k)
        ASSERT_EQ (out.getSample (0, k), 0.0f) << k;

    EXPECT_FALSE (sounding (voices[0]));
    EXPECT_EQ (voices[0]->envelope.state, State::idle);
}

TEST_F (SamplerVoiceLogTest, VoiceIsBusyUntilThePositionPassesTheLength)
{
    addVoices (1, 10.0);
    addSound (10.0, 1, 200, [] (int, std::int64_t) { return 1.0f; });
    synth.noteOn (1, 60, 1.0f);

    juce::AudioBuffer<float> out (1, 200);
    out.clear();
    // After 100 samples the position equals the length and the voice is still busy; one more
    // sample takes it past and frees it.
    render (out, 0, 100);
    EXPECT_TRUE (sounding (voices[0]));
    render (out, 100, 1);
    EXPECT_FALSE (sounding (voices[0]));
}

TEST_F (SamplerVoiceLogTest, ProbabilityGateBoundaries)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 48000, [] (int, std::int64_t) { return 0.5f; });

    struct Case
    {
        float probability, velocityToProbability, velocity;
        bool sounds;
    };

    // These cases are consistent with x = velocityToProbability × (1 - velocity) + (1 -
    // velocityToProbability) × u1, with the note sounding when x ≤ probability.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f,  true },  // u1 is always below 1
        { 1.0f, 0.0f, 1.0f,  true },
        { 1.0f, 0.5f, 0.0f,  true },  // the defaults let every note sound
        { 1.0f, 0.5f, 0.3f,  true },
        { 0.0f, 0.0f, 1.0f,  false }, // only an exact u1 of 0 would pass
        { 0.5f, 1.0f, 0.5f,  true },  // velocity alone decides: 1 - vel <= probability
        { 0.5f, 1.0f, 0.49f, false },
        { 0.5f, 1.0f, 1.0f,  true },
        { 0.5f, 1.0f, 0.0f,  false },
        { 0.0f, 1.0f, 1.0f,  true },
        { 0.5f, 0.5f, 1.0f,  true },  // x = u1 / 2 < 0.5
        { 0.5f, 0.5f, 0.0f,  false }, // x = 0.5 + u1 / 2 > 0.5 unless u1 is 0
    };

    for (auto& c : cases)
    {
        sound.probability = c.probability;
        sound.velocityToProbability = c.velocityToProbability;

        int count = 0;
        // Each boundary case must sound on all 300 notes or on none.
        repeatNotes (300, 64, c.velocity, [&] { count += sounding (voices[0]) ? 1 : 0; });

        EXPECT_EQ (count, c.sounds ? 300 : 0)
            << "probability " << c.probability << " vel2prob " << c.velocityToProbability << " velocity " << c.velocity;
    }
}

TEST_F (SamplerVoiceLogTest, GateWithHalfProbabilityPassesAboutHalfTheNotes)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 48000, [] (int, std::int64_t) { return 0.5f; });
    sound.probability = 0.5f;

    int count = 0;
    repeatNotes (2000, 64, 1.0f, [&] { count += sounding (voices[0]) ? 1 : 0; });

    // The expected count is 1000 with a standard deviation of about 22, so 800 to 1200 allows
    // about nine deviations.
    EXPECT_GT (count, 800);
    EXPECT_LT (count, 1200);
}

TEST_F (SamplerVoiceLogTest, RejectedNoteStillReleasesTheEarlierNoteOfItsKey)
{
    addVoices (2, 48000.0);
    auto& sound = addSound (48000.0, 1, 48000, [] (int, std::int64_t) { return 0.5f; });
    // A 0.2 s release keeps the first voice busy after it is released, so its release state can be
    // seen.
    sound.envelopeParameters.store ({ 0.0f, 0.0f, 1.0f, 0.2f });

    synth.noteOn (1, 64, 1.0f);
    ASSERT_TRUE (sounding (voices[0]));

    sound.probability = 0.5f;
    sound.velocityToProbability = 1.0f;
    // Here x = 1 - 0.2 = 0.8 > 0.5, so this note never sounds.
    synth.noteOn (1, 64, 0.2f); // rejected by the gate

    EXPECT_FALSE (sounding (voices[1]));
    EXPECT_TRUE (sounding (voices[0]));
    // The earlier note on key 64 is still released even though the new note was rejected.
    EXPECT_EQ (voices[0]->envelope.state, State::release);
}

TEST_F (SamplerVoiceLogTest, StartPositionFromVelocityWithAndWithoutMilliseconds)
{
    addVoices (1, 44100.0);
    auto& threeSeconds = addSound (44100.0, 1, 3 * 44100, [] (int, std::int64_t) { return 0.5f; });
    // Three seconds plus the four held samples: 132304.
    const double held = 3 * 44100 + 4;
    ASSERT_EQ (threeSeconds.getNumHeldSamples(), (int) held);

    // Start fraction 1 - (1.05 × velocity)^(3 × offset²). At velocity 0.5 and offset 1 this is 1 -
    // 0.525³ ≈ 0.855.
    const auto late = [] (double velocity, double offset) { return 1.0 - std::pow (velocity * 1.05, offset * offset * 3.0); };

    struct Case
    {
        const char* name;
        float velocityToOffset;
        bool milliseconds;
        float velocity;
        double expected;
    };

    // Velocity 1 or 0.96 gives 1.05 × velocity > 1, a negative fraction, clamped to position 0. In
    // millisecond mode the fraction scales 44100 instead of the held count. At velocity 0 the
    // start stops at held - 2 = 132302.
    const Case cases[] = {
        { "no offset",                0.0f,     false, 0.3f,  0.0 },
        { "offset below threshold",   0.00009f, false, 0.3f,  0.0 },
        { "loud note",                1.0f,     false, 1.0f,  0.0 },
        { "loud enough note",         1.0f,     false, 0.96f, 0.0 },
        { "half velocity",            1.0f,     false, 0.5f,  held * late (0.5, 1.0) },
        { "half velocity, half",      0.5f,     false, 0.5f,  held * late (0.5, 0.5) },
        { "milliseconds",             1.0f,     true,  0.5f,  44100.0 * late (0.5, 1.0) },
        { "milliseconds, soft",       0.7f,     true,  0.2f,  44100.0 * late (0.2, 0.7) },
        { "silent velocity",          1.0f,     false, 0.0f,  held - 2.0 },
    };

    EXPECT_NEAR (late (0.5, 1.0), 0.855, 0.001);

    for (auto& c : cases)
    {
        threeSeconds.velocityToOffset = c.velocityToOffset;
        threeSeconds.milliseconds = c.milliseconds;

        synth.noteOn (1, 60, c.velocity);
        ASSERT_TRUE (sounding (voices[0])) << c.name;
        EXPECT_NEAR (voices[0]->sourceSamplePosition, c.expected, 1e-6 * held + 1e-3) << c.name;
        synth.allNotesOff (0, false);
    }
}

TEST_F (SamplerVoiceLogTest, MillisecondStartBeyondAShortSoundPlaysOneSample)
{
    addVoices (1, 44100.0);
    auto& halfSecond = addSound (44100.0, 1, 22050, [] (int, std::int64_t) { return 0.5f; });
    halfSecond.velocityToOffset = 1.0f;
    halfSecond.milliseconds = true;

    // Velocity 0 gives fraction 1, that is 44100 samples, which clamps to 22054 - 2 = 22052. That
    // is already past the length 22050, so one rendered sample frees the voice.
    synth.noteOn (1, 60, 0.0f); // would start 44,100 samples in
    ASSERT_TRUE (sounding (voices[0]));
    EXPECT_EQ (voices[0]->sourceSamplePosition, 22054.0 - 2.0);

    juce::AudioBuffer<float> out (2, 16);
    out.clear();
    render (out, 0, 1);
    EXPECT_FALSE (sounding (voices[0]));
}

TEST_F (SamplerVoiceLogTest, LevelAndPanFormulas)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 4800, [] (int, std::int64_t) { return 1.0f; });

    struct Case
    {
        float gain, velocityToVolume, velocity, pan;
    };

    const Case cases[] = {
        { 8.0f,    0.0f, 0.2f, 0.0f },  // amp = gain / 8 whatever the velocity
        { 9.9291f, 0.0f, 1.0f, 0.0f },
        { 1.0f,    1.0f, 1.0f, -1.0f }, // hard left
        { 1.0f,    1.0f, 0.5f, 1.0f },  // hard right, amp 0.125
        { 2.0f,    0.5f, 0.8f, 0.4f },
        { 79.43f,  0.3f, 0.1f, -0.6f },
        { 0.0f,    0.0f, 1.0f, 0.0f },  // volume 0: silence
    };

    for (auto& c : cases)
    {
        sound.gain = c.gain;
        sound.velocityToVolume = c.velocityToVolume;
        sound.pan = c.pan;

        // Worked case: gain 1, velocityToVolume 1, velocity 0.5 gives w = 0.5 and amp 0.125. Pan 1
        // gives t = 0.5, so left = 0 and right = 0.125.
        const double w = c.velocityToVolume * c.velocity + (1.0 - c.velocityToVolume) * 0.5;
        const double amp = c.gain * w * w * w;
        const double t = c.pan * 0.5;
        const double left = std::sqrt (std::max (0.0, 0.5 - t)) * amp;
        const double right = std::sqrt (std::max (0.0, 0.5 + t)) * amp;

        synth.noteOn (1, 60, c.velocity);
        // The tolerance grows with amp, because gains near 80 lose absolute float precision.
        EXPECT_NEAR (voices[0]->leftGain, left, 1e-5 * (1.0 + amp)) << c.gain << " " << c.pan;
        EXPECT_NEAR (voices[0]->rightGain, right, 1e-5 * (1.0 + amp)) << c.gain << " " << c.pan;

        juce::AudioBuffer<float> out (2, 8);
        out.clear();
        render (out, 0, 8);

        for (int k = 0; k < 8; ++k)
        {
            EXPECT_NEAR (out.getSample (0, k), left, 1e-5 * (1.0 + amp));
            EXPECT_NEAR (out.getSample (1, k), right, 1e-5 * (1.0 + amp));
        }

        synth.allNotesOff (0, false);
    }
}

TEST_F (SamplerVoiceLogTest, MixesMonoAndStereoSoundsIntoMonoAndStereoOutputs)
{
    addVoices (1, 48000.0);

    for (unsigned int soundChannels : { 1u, 2u })
    {
        synth.clearSounds();
        // Channel 0 holds 0.5 and channel 1 holds -0.25; a mono sound sends its one channel to
        // both sides.
        auto& sound = addSound (48000.0, soundChannels, 4800,
                                [] (int c, std::int64_t) { return c == 0 ? 0.5f : -0.25f; });
        sound.pan = 0.4f; // left and right gains differ

        for (int outputChannels : { 1, 2, 3 })
        {
            synth.noteOn (1, 60, 1.0f);
            const auto lg = voices[0]->leftGain;
            const auto rg = voices[0]->rightGain;
            ASSERT_NE (lg, rg);

            const auto l = 0.5f * lg;
            const auto r = (soundChannels == 2 ? -0.25f : 0.5f) * rg;

            juce::AudioBuffer<float> out (outputChannels, 16);

            for (int ch = 0; ch < outputChannels; ++ch)
                juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.125f, 16);

            render (out, 4, 8); // adds to what is there, from sample 4 only

            for (int k = 0; k < 16; ++k)
            {
                const bool rendered = k >= 4 && k < 12;
                const auto where = " in " + std::to_string (soundChannels) + " out " + std::to_string (outputChannels)
                                 + " sample " + std::to_string (k);

                if (outputChannels == 1)
                {
                    // A mono output receives the average of the left and right contributions.
                    EXPECT_FLOAT_EQ (out.getSample (0, k), rendered ? 0.125f + (r + l) * 0.5f : 0.125f) << where;
                }
                else
                {
                    EXPECT_FLOAT_EQ (out.getSample (0, k), rendered ? 0.125f + l : 0.125f) << where;
                    EXPECT_FLOAT_EQ (out.getSample (1, k), rendered ? 0.125f + r : 0.125f) << where;
                }

                if (outputChannels == 3)
                {
                    // Channels past the second are left untouched.
                    EXPECT_EQ (out.getSample (2, k), 0.125f) << where;
                }
            }

            synth.allNotesOff (0, false);
        }
    }
}

TEST_F (SamplerVoiceLogTest, InterpolatesLinearlyAtThePitchRatio)
{
    addVoices (1, 48000.0);
    // Linear ramps make linear interpolation exact, so output k should be k × ratio × gain on the
    // left and its mirror on the right.
    addSound (48000.0, 2, 4800, [] (int c, std::int64_t i) { return c == 0 ? (float) i : 1000.0f - (float) i; });

    synth.noteOn (1, 67, 1.0f);
    const auto ratio = voices[0]->pitchRatio;
    ASSERT_NEAR (ratio, std::pow (2.0, 7.0 / 12.0), 1e-12);
    const auto g = voices[0]->leftGain;

    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    render (out, 0, 64);

    for (int k = 0; k < 64; ++k)
    {
        const auto position = k * ratio;
        EXPECT_NEAR (out.getSample (0, k), position * g, 1e-4) << k;
        // The right channel's values near 1000 need a looser tolerance than the left ramp.
        EXPECT_NEAR (out.getSample (1, k), (1000.0 - position) * g, 1e-3) << k;
    }
}

TEST_F (SamplerVoiceLogTest, RandomPitchStaysWithinItsRange)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 4800, [] (int, std::int64_t) { return 0.5f; });

    for (float amount : { 1.0f, 0.5f })
    {
        sound.randomPitch = amount;
        // Spread in semitones is 3 × amount²: ±3 at amount 1, ±0.75 at amount 0.5.
        const double range = 3.0 * amount * amount;
        double lowest = 100.0, highest = -100.0;

        repeatNotes (1000, 64, 1.0f, [&]
        {
            // Note 64 over root 60 with equal rates is 4 semitones; subtracting it leaves only the
            // random part.
            const auto semitones = 12.0 * std::log2 (voices[0]->pitchRatio) - 4.0;
            lowest = std::min (lowest, semitones);
            highest = std::max (highest, semitones);
        });

        EXPECT_GE (lowest, -range - 1e-6) << amount;
        EXPECT_LE (highest, range + 1e-6) << amount;
        // Over 1000 notes, both extremes must reach past 80% of the range.
        EXPECT_LT (lowest, -0.8 * range) << amount; // and it does spread
        EXPECT_GT (highest, 0.8 * range) << amount;
    }
}

TEST_F (SamplerVoiceLogTest, VelocityAndPanSpreadStayWithinRandomOther)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 4800, [] (int, std::int64_t) { return 0.5f; });
    sound.gain = 1.0f;
    // With gain 1, amp is v³. Because l² + r² = amp², v = cbrt(sqrt(l² + r²)) and t = (r² - l²) /
    // (2 amp²) recover velocity and pan.
    sound.velocityToVolume = 1.0f; // amp = v^3
    sound.pan = 0.2f;

    for (float amount : { 0.0f, 0.25f, 0.6f })
    {
        sound.randomOther = amount;
        const float velocity = 0.8f;
        double vLow = 10.0, vHigh = -10.0, tLow = 10.0, tHigh = -10.0;

        repeatNotes (1000, 60, velocity, [&]
        {
            const double l = voices[0]->leftGain, r = voices[0]->rightGain;
            const double ampSquared = l * l + r * r;
            const double v = std::cbrt (std::sqrt (ampSquared));
            const double t = (r * r - l * l) / (2.0 * ampSquared);
            vLow = std::min (vLow, v); vHigh = std::max (vHigh, v);
            tLow = std::min (tLow, t); tHigh = std::max (tHigh, t);
        });

        // For example, amount 0.6 lets velocity range over 0.8 ± 0.24 and t over 0.1 ± 0.18, where
        // 0.1 is pan 0.2 halved.
        const double vSpread = velocity * amount * 0.5;
        const double tSpread = amount * amount * 0.5;
        const double tolerance = 1e-5;

        EXPECT_GE (vLow, velocity - vSpread - tolerance) << amount;
        EXPECT_LE (vHigh, velocity + vSpread + tolerance) << amount;
        EXPECT_GE (tLow, 0.1 - tSpread - tolerance) << amount;
        EXPECT_LE (tHigh, 0.1 + tSpread + tolerance) << amount;

        // It spreads over most of its range (and not at all without randomness).
        EXPECT_GE (vHigh - vLow, 1.6 * vSpread - tolerance) << amount;
        EXPECT_GE (tHigh - tLow, 1.6 * tSpread - tolerance) << amount;
    }
}

TEST_F (SamplerVoiceLogTest, RandomPanBeyondTheEdgeSilencesTheFarSide)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 4800, [] (int, std::int64_t) { return 0.5f; });
    sound.pan = 1.0f;
    // Whenever t ≥ 0.5, sqrt(max(0, 0.5 - t)) clamps the left gain to exactly 0 instead of taking
    // the root of a negative.
    sound.randomOther = 1.0f; // t = u4, in 0..1

    int silentLeft = 0;

    repeatNotes (1000, 60, 1.0f, [&]
    {
        const auto l = voices[0]->leftGain, r = voices[0]->rightGain;
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        EXPECT_GE (l, 0.0f);
        EXPECT_GT (r, 0.0f);
        silentLeft += l == 0.0f ? 1 : 0;
    });

    // About half the notes draw t ≥ 0.5; 350 to 650 of 1000 allows for chance.
    EXPECT_GT (silentLeft, 350);
    EXPECT_LT (silentLeft, 650);
}

TEST_F (SamplerVoiceLogTest, EnvelopeAndGainsAreSettledAtNoteStart)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 48000, [] (int, std::int64_t) { return 1.0f; });
    sound.curveType = 1;
    sound.playbackRate = 44100.0f;
    sound.envelopeParameters.store ({ 0.5f, 0.5f, 0.5f, 0.5f });

    synth.noteOn (1, 60, 1.0f);
    const auto& env = voices[0]->envelope;
    EXPECT_EQ (env.curveType, 1);
    // The envelope runs at the sound's playbackRate of 44100, not the synth's 48000.
    EXPECT_EQ (env.sampleRate, 44100.0);
    EXPECT_EQ (env.state, State::attack);
    EXPECT_FLOAT_EQ (env.attackRate, (float) (3.0 / (0.125 * 44100.0)));
    EXPECT_EQ (env.parameters.sustain, 0.5f);

    const auto left = voices[0]->leftGain;
    const auto ratio = voices[0]->pitchRatio;

    // Later changes reach only later notes.
    sound.gain = 80.0f;
    sound.curveType = 2;
    sound.randomPitch = 1.0f;

    juce::AudioBuffer<float> out (2, 32);
    render (out, 0, 32);
    EXPECT_EQ (voices[0]->leftGain, left);
    EXPECT_EQ (voices[0]->pitchRatio, ratio);
    EXPECT_EQ (voices[0]->envelope.curveType, 1);
}

TEST_F (SamplerVoiceLogTest, NoteOffReleasesButTheNoteEndsWithItsSample)
{
    addVoices (1, 1000.0);
    addSound (1000.0, 1, 1000, [] (int, std::int64_t) { return 1.0f; });
    auto& sound = *static_cast<SamplerSoundLog*> (synth.getSound (0).get());
    sound.curveType = 1;
    // At 1000 Hz a release of 0.01 ends well within the next 500 samples.
    sound.envelopeParameters.store ({ 0.0f, 0.0f, 1.0f, 0.01f });

    synth.noteOn (1, 60, 1.0f);
    juce::AudioBuffer<float> out (1, 1001);
    out.clear();
    render (out, 0, 100);

    synth.noteOff (1, 60, 0.0f, true);
    EXPECT_EQ (voices[0]->envelope.state, State::release);
    EXPECT_TRUE (sounding (voices[0]));

    render (out, 100, 500);
    EXPECT_EQ (voices[0]->envelope.state, State::idle);
    // A voice whose envelope is idle stays busy, writing silence, until its position passes the
    // length.
    EXPECT_TRUE (sounding (voices[0])); // busy and silent until the sample ends
    EXPECT_EQ (out.getSample (0, 599), 0.0f);

    render (out, 600, 400); // positions up to 999 ...
    EXPECT_TRUE (sounding (voices[0]));
    render (out, 1000, 1);  // ... and 1000, the length
    EXPECT_FALSE (sounding (voices[0]));
}

TEST_F (SamplerVoiceLogTest, SampleEndingBeforeNoteOffEndsWithoutRelease)
{
    addVoices (1, 1000.0);
    auto& sound = addSound (1000.0, 1, 100, [] (int, std::int64_t) { return 1.0f; });
    // A one-second release would outlast the 100-sample sound; the voice ends at the sample's end,
    // without a release.
    sound.envelopeParameters.store ({ 0.0f, 0.0f, 1.0f, 1.0f });

    synth.noteOn (1, 60, 1.0f);
    juce::AudioBuffer<float> out (2, 200);
    out.clear();
    render (out, 0, 200);

    EXPECT_FALSE (sounding (voices[0]));
    EXPECT_EQ (voices[0]->envelope.state, State::idle);
    // Sample 150 is after the sound's end and must be silent.
    EXPECT_EQ (out.getSample (0, 150), 0.0f);
}

TEST_F (SamplerVoiceLogTest, StopWithoutTailOffFreesTheVoiceAtOnce)
{
    addVoices (1, 48000.0);
    addSound (48000.0, 1, 48000, [] (int, std::int64_t) { return 1.0f; });

    synth.noteOn (1, 60, 1.0f);
    ASSERT_TRUE (sounding (voices[0]));
    voices[0]->stopNote (0.0f, false);
    EXPECT_FALSE (sounding (voices[0]));
    EXPECT_EQ (voices[0]->envelope.state, State::idle);
    // A hard stop resets both state and level, so a reused voice starts from silence.
    EXPECT_EQ (voices[0]->envelope.level, 0.0f);
}

TEST_F (SamplerVoiceLogTest, SoundWithoutDataIsNeverRead)
{
    addVoices (2, 48000.0);

    const auto wav = makeWav ({ {} }, 44100.0);
    auto reader = openWav (wav);
    ASSERT_NE (reader, nullptr);
    juce::BigInteger notes;
    notes.setRange (0, 128, true);
    auto* empty = new SamplerSoundLog (*reader, notes, 60);
    ASSERT_FALSE (empty->hasData());
    makePlain (*empty, 48000.0);
    synth.addSound (empty);

    // A sound without data starts no voice, even with two free voices.
    synth.noteOn (1, 60, 1.0f);
    EXPECT_FALSE (sounding (voices[0]));
    EXPECT_FALSE (sounding (voices[1]));

    juce::AudioBuffer<float> out (2, 32);
    out.clear();
    render (out, 0, 32);
    EXPECT_EQ (out.getMagnitude (0, 32), 0.0f);

    // Handed to a voice directly, it is dropped just the same.
    juce::SynthesiserSound::Ptr keep (empty);
    // 8192 is the centred pitch-wheel value.
    voices[0]->startNote (60, 1.0f, empty, 8192);
    voices[0]->renderNextBlock (out, 0, 32);
    EXPECT_EQ (out.getMagnitude (0, 32), 0.0f);
}

TEST_F (SamplerVoiceLogTest, AnswersOnlyToSamplerSounds)
{
    addVoices (1, 48000.0);
    auto& sound = addSound (48000.0, 1, 100, [] (int, std::int64_t) { return 1.0f; });
    juce::SynthesiserSound::Ptr other (new OtherSound());

    EXPECT_TRUE (voices[0]->canPlaySound (&sound));
    EXPECT_FALSE (voices[0]->canPlaySound (other.get()));
    EXPECT_FALSE (voices[0]->canPlaySound (nullptr));

    // Given another sound anyway, the voice does nothing.
    voices[0]->startNote (60, 1.0f, other.get(), 8192);
    // Ratio 0 and an idle envelope show that the foreign sound set nothing up.
    EXPECT_EQ (voices[0]->pitchRatio, 0.0);
    EXPECT_EQ (voices[0]->envelope.state, State::idle);
}

TEST_F (SamplerVoiceLogTest, RenderingWithoutANoteWritesNothing)
{
    addVoices (1, 48000.0);
    juce::AudioBuffer<float> out (2, 16);

    // Pre-filled with 0.25, so any write by an idle voice would show.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 16);

    voices[0]->renderNextBlock (out, 0, 16);

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (out.getSample (ch, k), 0.25f);
}
