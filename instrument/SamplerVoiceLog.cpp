#include "SamplerVoiceLog.h"

#include "SamplerSoundLog.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
    /** A uniform number in [0, 1) from a freshly seeded generator; no state is
        kept from one draw to the next. Allocation-free.
    */
    float draw() noexcept
    {
        return Random().nextFloat();
    }

    constexpr auto relaxed = std::memory_order_relaxed;
}

SamplerVoiceLog::SamplerVoiceLog() = default;
SamplerVoiceLog::~SamplerVoiceLog() = default;

bool SamplerVoiceLog::canPlaySound (SynthesiserSound* sound)
{
    return dynamic_cast<SamplerSoundLog*> (sound) != nullptr;
}

void SamplerVoiceLog::startNote (int midiNoteNumber, float velocity, SynthesiserSound* s, int)
{
    playingSound = nullptr;
    auto* sound = dynamic_cast<SamplerSoundLog*> (s);

    if (sound == nullptr)
        return;

    if (! sound->hasData())
    {
        clearCurrentNote();
        return;
    }

    // Each setting is read once; see SamplerSoundLog for how they are shared.
    const auto velocityToProbability = sound->velocityToProbability.load (relaxed);
    const auto probability = sound->probability.load (relaxed);

    // Probability gate.
    const auto x = draw() * (1.0f - velocityToProbability) + (1.0f - velocity) * velocityToProbability;

    if (x > probability)
    {
        clearCurrentNote();
        return;
    }

    const auto randomPitch = sound->randomPitch.load (relaxed);
    const auto randomOther = sound->randomOther.load (relaxed);
    const auto velocityToOffset = sound->velocityToOffset.load (relaxed);
    const auto velocityToVolume = sound->velocityToVolume.load (relaxed);

    // Transposition and random pitch.
    auto semitones = (float) midiNoteNumber - (float) sound->midiRootNote;

    if (randomPitch > 0.0f)
        semitones += (draw() - 0.5f) * randomPitch * (randomPitch * 6.0f);

    pitchRatio = std::pow (2.0, (double) semitones * 0.08333333333333333) * sound->sourceSampleRate / getSampleRate();

    // Velocity spread.
    const auto v = velocity * ((1.0f - randomOther * 0.5f) + draw() * randomOther);

    // Start position: softer notes start later into the sound.
    const auto held = sound->getNumHeldSamples();

    if (velocityToOffset >= 0.0001f)
    {
        auto c = v * 1.05f;
        c = c < 0.0f ? 0.0f : std::min (c, 1.0f);
        const auto p = std::pow (c, velocityToOffset * velocityToOffset * 3.0f);
        const auto base = sound->milliseconds.load (relaxed) ? (float) sound->sourceSampleRate
                                                             : (float) held;
        sourceSamplePosition = (double) (base * (1.0f - p));

        if (! (sourceSamplePosition >= 0.0))
            sourceSamplePosition = 0.0;
        else if (sourceSamplePosition >= (double) (held - 1))
            sourceSamplePosition = (double) (held - 2);
    }
    else
    {
        sourceSamplePosition = 0.0;
    }

    // Level.
    const auto w = velocityToVolume * v + (1.0f - velocityToVolume) * 0.5f;
    const auto amp = (w * sound->gain.load (relaxed)) * (w * w);

    // Constant-power pan with its random part.
    const auto t = ((draw() - 0.5f) * randomOther) * randomOther + sound->pan.load (relaxed) * 0.5f;
    leftGain  = 0.5f - t > 0.0f ? std::sqrt (0.5f - t) * amp : 0.0f;
    rightGain = t + 0.5f > 0.0f ? std::sqrt (0.5f + t) * amp : 0.0f;

    // Envelope.
    envelope.curveType = sound->curveType.load (relaxed);
    envelope.sampleRate = (double) sound->playbackRate.load (relaxed);
    envelope.setParameters (sound->envelopeParameters.load());
    envelope.noteOn();
    playingSound = sound;
}

void SamplerVoiceLog::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }

    clearCurrentNote();
    playingSound = nullptr;
    envelope.reset();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}

void SamplerVoiceLog::setInstructionSet (VoiceMixer::InstructionSet instructionSet) noexcept
{
    mixer = &VoiceMixer::get (instructionSet);
}

namespace
{
    /** Given the read positions of a run and the one after it, the samples that
        play: up to and including the one whose step takes the position past end
        (or makes it not a number), which ends the note. Leaves position at the
        step after the last sample played.
    */
    int countPlayed (const double* positions, int numSamples, double& position, double pitchRatio, double end, bool& ended) noexcept
    {
        // With a positive ratio the positions only grow: when the last step stays
        // within the end, every step does.
        if (pitchRatio > 0.0 && position <= end)
            return numSamples;

        for (int k = 0; k < numSamples; ++k)
        {
            const auto next = k + 1 < numSamples ? positions[k + 1] : position;

            if (! (next <= end))
            {
                position = next;
                ended = true;
                return k + 1;
            }
        }

        return numSamples;
    }
}

void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // The sound of the note that startNote began, while the base still holds it
    // (it does as long as it reports a note): no reference count to touch and no
    // cast on every block.
    auto* sound = getCurrentlyPlayingNote() >= 0 ? playingSound : nullptr;

    if (sound == nullptr)
        return;

    const auto numOutputs = outputBuffer.getNumChannels();
    auto* out0 = numOutputs > 0 ? outputBuffer.getWritePointer (0, startSample) : nullptr;
    auto* out1 = numOutputs > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    renderRuns (*sound, out0, out1, numSamples);
}

// Out of line, so that the many voices without a note do not set up its buffers.
[[gnu::noinline]] void SamplerVoiceLog::renderRuns (const SamplerSoundLog& sound, float* out0, float* out1, int numSamples) noexcept
{
    const auto& data = *sound.data;
    const auto* in0 = data.getReadPointer (0);
    const auto* in1 = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;
    const auto end = (double) sound.length;

    alignas (64) double positions[runLength];
    alignas (64) float levels[runLength];
    alignas (64) float left[runLength];
    alignas (64) float right[runLength];

    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (runLength, numSamples - done);

        // The envelope's levels, and alongside them the read positions, each the
        // pitch ratio added to the one before.
        auto position = sourceSamplePosition;
        const auto ratio = pitchRatio;
        envelope.advance (levels, n, [&] (int k)
        {
            positions[k] = position;
            position = ratio + position;
        });

        auto ended = false;
        const auto count = countPlayed (positions, n, position, ratio, end, ended);
        sourceSamplePosition = position;

        VoiceMixer::Read read;
        read.in0 = in0;
        read.in1 = in1;
        read.numHeld = data.getNumSamples();
        read.positions = positions;
        read.left = left;
        read.right = right;
        read.numSamples = count;
        mixer->read (read);

        if (out0 != nullptr)
        {
            VoiceMixer::Run run;
            run.levels = levels;
            run.left = left;
            run.right = in1 != nullptr ? right : left;
            run.out0 = out0 + done;
            run.out1 = out1 != nullptr ? out1 + done : nullptr;
            run.leftGain = leftGain;
            run.rightGain = rightGain;
            run.numSamples = count;
            mixer->mix (envelope.curveType, run);
        }

        done += count;

        if (ended)
        {
            stopNote (0.0f, false);
            return;
        }
    }
}

} // namespace juce
