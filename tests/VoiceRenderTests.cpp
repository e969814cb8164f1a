// The voice's rendering in runs against the plain per-sample loop, bit for bit,
// with every version of the mixing step that this processor runs.

#include "SamplerSoundLog.h"
#include "SamplerVoiceLog.h"
#include "TestSignalReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

using juce::SamplerSoundLog;
using juce::SamplerVoiceLog;
using InstructionSet = VoiceMixer::InstructionSet;

namespace
{

const InstructionSet allInstructionSets[] = { InstructionSet::generic, InstructionSet::avx2, InstructionSet::avx512 };

/** The versions this processor runs; says once which they are. */
std::vector<InstructionSet> supportedInstructionSets()
{
    std::vector<InstructionSet> supported;

    for (auto set : allInstructionSets)
        if (VoiceMixer::isSupported (set))
            supported.push_back (set);

    static const bool said = [&]
    {
        std::cout << "VoiceMixer versions run here:";

        for (auto set : allInstructionSets)
            std::cout << " " << VoiceMixer::getName (set) << (VoiceMixer::isSupported (set) ? " (runs)" : " (not supported, skipped)");

        std::cout << "; best: " << VoiceMixer::getName (VoiceMixer::getBest().instructionSet) << std::endl;
        return true;
    }();

    juce::ignoreUnused (said);
    return supported;
}

/** The voice's rendering as a plain loop, one sample at a time, as the
    instrument has always described it: interpolate, step the envelope, apply
    the gains, add, advance the position, and end the note past the length.
*/
void renderPerSample (SamplerVoiceLog& voice, juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    auto* sound = dynamic_cast<SamplerSoundLog*> (voice.getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return;

    const auto* in0 = sound->data->getReadPointer (0);
    const auto* in1 = sound->data->getNumChannels() > 1 ? sound->data->getReadPointer (1) : nullptr;
    auto* out0 = output.getNumChannels() > 0 ? output.getWritePointer (0, startSample) : nullptr;
    auto* out1 = output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto i = (int) voice.sourceSamplePosition;
        const auto a = (float) (voice.sourceSamplePosition - i);

        auto l = a * in0[i + 1] + (1.0f - a) * in0[i];
        auto r = in1 != nullptr ? a * in1[i + 1] + (1.0f - a) * in1[i] : l;

        const auto e = voice.envelope.getNextSample();
        l *= e * voice.leftGain;
        r *= e * voice.rightGain;

        if (out1 != nullptr)
        {
            out0[k] += l;
            out1[k] += r;
        }
        else if (out0 != nullptr)
        {
            out0[k] += (r + l) * 0.5f;
        }

        voice.sourceSamplePosition = voice.pitchRatio + voice.sourceSamplePosition;

        if (! (voice.sourceSamplePosition <= (double) sound->length))
        {
            voice.stopNote (0.0f, false);
            break;
        }
    }
}

/** The first sample from start on where the buffers differ in any bit, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch, start), b.getReadPointer (ch, start), sizeof (float) * (size_t) (end - start)) != 0)
            for (int k = start; k < end; ++k)
                if (std::memcmp (a.getReadPointer (ch, k), b.getReadPointer (ch, k), sizeof (float)) != 0)
                    return k;

    return -1;
}

struct Case
{
    const char* name;
    int curve;
    juce::ADSR::Parameters envelope;
    int note;             // root 60; the file is at 44.1 kHz, the voice at 48 kHz
    int fileSamples;      // the sound's length is this many samples (under ten seconds)
    int noteOffAt;        // sample of the note-off, or -1
    float velocityToOffset;
};

const Case cases[] = {
    // Attack, decay and the start of the sustain all inside the first runs.
    { "all stages within runs",    0, { 0.18f, 0.002f, 0.5f, 0.003f },  60, 20000,  2000, 0.0f },
    { "all stages within runs",    1, { 0.18f, 0.05f, 0.5f, 0.02f },    60, 20000,  3000, 0.0f },
    { "all stages within runs",    2, { 0.18f, 0.05f, 0.5f, 0.02f },    67, 20000,  3000, 0.0f },
    // Note-off in the middle of each stage.
    { "note-off in the attack",    1, { 0.5f, 0.1f, 0.5f, 0.01f },      55, 20000,   777, 0.0f },
    { "note-off in the decay",     2, { 0.05f, 0.5f, 0.2f, 0.003f },    60, 20000,  1234, 0.0f },
    { "note-off in the decay",     0, { 0.05f, 0.5f, 0.2f, 0.003f },    72, 30000,  1234, 0.0f },
    // The "Log" level flushed to zero: a decay to 0, and a release to the end.
    { "decay flushed to 0",        0, { 0.0f, 0.001f, 0.0f, 0.1f },     60, 20000,    -1, 0.0f },
    { "release flushed to 0",      0, { 0.0f, 0.0f, 1.0f, 0.001f },     61, 20000,   300, 0.0f },
    // Linear releases that reach 0 and leave the voice busy and silent.
    { "release to idle",           1, { 0.01f, 0.01f, 0.8f, 0.005f },   60, 12000,   500, 0.0f },
    { "release to idle",           5, { 0.01f, 0.01f, 0.8f, 0.005f },   64, 12000,   500, 0.0f },
    // The position passes the length in the middle of a run, in each stage.
    { "sample ends in the attack", 2, { 0.9f, 0.5f, 0.5f, 0.5f },       79,  2000,    -1, 0.0f },
    { "sample ends in the decay",  1, { 0.0f, 3.0f, 0.5f, 0.5f },       48,  3001,    -1, 0.0f },
    { "sample ends in release",    0, { 0.01f, 0.2f, 0.5f, 0.5f },      60,  4000,  1500, 0.0f },
    // Long settings; stages whose settings are 0; a late start.
    { "long settings",             2, { 1.0f, 3.0f, 0.5f, 3.0f },       60, 40000, 30000, 0.0f },
    { "no attack, no decay",       1, { 0.0f, 0.0f, 0.7f, 0.0f },       60,  5000,  2500, 0.0f },
    { "velocity start offset",     2, { 0.05f, 0.2f, 0.5f, 0.1f },      60, 30000,  1000, 0.6f },
};

/** Output layouts: channels of the sound and of the output buffer. */
struct Layout
{
    int soundChannels, outputChannels;
};

const Layout layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 1, 0 } };

/** The block sizes the synthesiser might cut a host block into. */
const int blockSizes[] = { 1, 3, 16, 31, 64, 100, 255, 256, 257, 1000, 1024 };

class VoiceRenderTest : public ::testing::Test
{
protected:
    juce::SynthesiserSound::Ptr makeSound (const Case& c, int channels)
    {
        // A signal with energy in every sample and a different value in each
        // channel, so that any mix-up of channels shows.
        TestSignalReader reader (44100.0, (unsigned int) channels, c.fileSamples,
                                 [] (int ch, std::int64_t i) { return 0.6f * (float) std::sin (0.01 * (double) i * (ch + 1)) + 0.05f * (float) ch; });
        juce::BigInteger notes;
        notes.setRange (0, 128, true);

        // Ten seconds of a file this short: the sound holds all of it.
        auto* sound = new SamplerSoundLog (reader, notes, 60);
        sound->playbackRate = 48000.0f;
        sound->gain = 3.0f;
        sound->pan = 0.3f;
        sound->randomPitch = 0.0f;
        sound->randomOther = 0.0f;
        sound->probability = 1.0f;
        sound->velocityToVolume = 0.5f;
        sound->velocityToOffset = c.velocityToOffset;
        sound->velocityToProbability = 0.0f;
        sound->milliseconds = false;
        sound->curveType = c.curve;
        sound->envelopeParameters.store (c.envelope);
        return sound;
    }

    /** Plays the case through two voices, one rendering in runs with the given
        mixing version, one with the per-sample loop, in the same pieces; false
        and a message at the first difference of output or voice state.
    */
    static testing::AssertionResult compare (const Case& c, int blockSize, InstructionSet set, juce::SynthesiserSound* sound,
                                             const juce::AudioBuffer<float>& before, juce::AudioBuffer<float>& outRuns,
                                             juce::AudioBuffer<float>& outSingle)
    {
        juce::Synthesiser synthRuns, synthSingle;
        synthRuns.setCurrentPlaybackSampleRate (48000.0);
        synthSingle.setCurrentPlaybackSampleRate (48000.0);
        auto* voiceRuns = static_cast<SamplerVoiceLog*> (synthRuns.addVoice (new SamplerVoiceLog()));
        auto* voiceSingle = static_cast<SamplerVoiceLog*> (synthSingle.addVoice (new SamplerVoiceLog()));
        voiceRuns->setInstructionSet (set);
        synthRuns.addSound (sound);
        synthSingle.addSound (sound);

        synthRuns.noteOn (1, c.note, 0.8f);
        synthSingle.noteOn (1, c.note, 0.8f);

        if (voiceRuns->getCurrentlyPlayingSound() == nullptr || voiceSingle->getCurrentlyPlayingSound() == nullptr)
            return testing::AssertionFailure() << "the note did not start";

        const auto total = before.getNumSamples() - 7;

        for (int ch = 0; ch < before.getNumChannels(); ++ch)
        {
            outRuns.copyFrom (ch, 0, before, ch, 0, before.getNumSamples());
            outSingle.copyFrom (ch, 0, before, ch, 0, before.getNumSamples());
        }

        for (int k = 5; k < total;)
        {
            if (c.noteOffAt >= 0 && k <= c.noteOffAt && c.noteOffAt < k + blockSize)
            {
                const auto beforeNoteOff = c.noteOffAt - k;
                voiceRuns->renderNextBlock (outRuns, k, beforeNoteOff);
                renderPerSample (*voiceSingle, outSingle, k, beforeNoteOff);
                voiceRuns->stopNote (0.0f, true);
                voiceSingle->stopNote (0.0f, true);
                k += beforeNoteOff;
            }

            const auto n = std::min (blockSize, total - k);
            voiceRuns->renderNextBlock (outRuns, k, n);
            renderPerSample (*voiceSingle, outSingle, k, n);

            if (const auto at = firstDifference (outRuns, outSingle, k, k + n); at >= 0)
                return testing::AssertionFailure() << "output differs at sample " << at;

            const auto soundingRuns = voiceRuns->getCurrentlyPlayingSound() != nullptr;
            const auto soundingSingle = voiceSingle->getCurrentlyPlayingSound() != nullptr;

            if (soundingRuns != soundingSingle
                || voiceRuns->sourceSamplePosition != voiceSingle->sourceSamplePosition
                || voiceRuns->envelope.state != voiceSingle->envelope.state
                || voiceRuns->envelope.level != voiceSingle->envelope.level)
                return testing::AssertionFailure() << "voice state differs after sample " << k + n;

            k += n;

            if (! soundingRuns)
                break;
        }

        // Nothing outside the rendered samples changed either.
        if (const auto at = firstDifference (outRuns, outSingle, 0, outRuns.getNumSamples()); at >= 0)
            return testing::AssertionFailure() << "output differs at sample " << at;

        return testing::AssertionSuccess();
    }
};

} // namespace

TEST_F (VoiceRenderTest, RunsMatchThePerSampleLoopBitForBit)
{
    const auto sets = supportedInstructionSets();
    ASSERT_FALSE (sets.empty());

    // Something already in the output, which the voice adds to.
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    juce::AudioBuffer<float> before (3, 40000 + 7);

    for (int ch = 0; ch < before.getNumChannels(); ++ch)
        for (int k = 0; k < before.getNumSamples(); ++k)
            before.setSample (ch, k, noise (random));

    for (auto flush : { true, false })
    {
        // The instrument renders with denormals flushed; the result must not
        // depend on that either (checked with the best version in fewer blocks).
        std::optional<juce::ScopedNoDenormals> noDenormals;

        if (flush)
            noDenormals.emplace();

        const auto setsHere = flush ? sets : std::vector<InstructionSet> { VoiceMixer::getBest().instructionSet };
        const auto blocksHere = flush ? std::vector<int> (std::begin (blockSizes), std::end (blockSizes)) : std::vector<int> { 1, 257 };

        for (auto& c : cases)
        {
            for (auto& layout : layouts)
            {
                auto sound = makeSound (c, layout.soundChannels);
                juce::AudioBuffer<float> start (layout.outputChannels, before.getNumSamples());
                juce::AudioBuffer<float> outRuns (layout.outputChannels, before.getNumSamples());
                juce::AudioBuffer<float> outSingle (layout.outputChannels, before.getNumSamples());

                for (int ch = 0; ch < layout.outputChannels; ++ch)
                    start.copyFrom (ch, 0, before, ch, 0, before.getNumSamples());

                for (auto set : setsHere)
                    for (auto blockSize : blocksHere)
                        EXPECT_TRUE (compare (c, blockSize, set, sound.get(), start, outRuns, outSingle))
                            << c.name << ", curve " << c.curve << ", sound " << layout.soundChannels << " ch, output "
                            << layout.outputChannels << " ch, blocks of " << blockSize << ", " << VoiceMixer::getName (set)
                            << (flush ? ", denormals flushed" : "");
            }
        }
    }
}

TEST_F (VoiceRenderTest, OneBlockEndsTheNoteWhereThePositionPassesTheLength)
{
    // A sound of length 1000 at a ratio of about 1.7 ends in the middle of a run:
    // the samples after it stay as they were.
    const Case c { "ends mid-run", 1, { 0.01f, 0.1f, 0.5f, 0.1f }, 70, 1000, -1, 0.0f };
    auto sound = makeSound (c, 2);

    for (auto set : supportedInstructionSets())
    {
        juce::Synthesiser synth;
        synth.setCurrentPlaybackSampleRate (48000.0);
        auto* voice = static_cast<SamplerVoiceLog*> (synth.addVoice (new SamplerVoiceLog()));
        voice->setInstructionSet (set);
        synth.addSound (sound.get());
        synth.noteOn (1, c.note, 0.8f);
        ASSERT_GT (voice->pitchRatio, 1.6);

        juce::AudioBuffer<float> out (2, 1024);
        out.clear();
        voice->renderNextBlock (out, 0, 1024);

        const auto played = (int) std::floor (1000.0 / voice->pitchRatio) + 1;
        EXPECT_EQ (voice->getCurrentlyPlayingSound(), nullptr);
        EXPECT_NE (out.getSample (0, played - 1), 0.0f) << VoiceMixer::getName (set);

        for (int k = played; k < 1024; ++k)
            ASSERT_EQ (out.getSample (0, k), 0.0f) << k << ", " << VoiceMixer::getName (set);
    }
}
