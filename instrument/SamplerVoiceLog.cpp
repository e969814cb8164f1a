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
}

void SamplerVoiceLog::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }

    clearCurrentNote();
    envelope.reset();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}

void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    auto* sound = dynamic_cast<SamplerSoundLog*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return;

    if (! sound->hasData())
    {
        stopNote (0.0f, false);
        return;
    }

    const auto& data = *sound->data;
    const auto* in0 = data.getReadPointer (0);
    const auto* in1 = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;

    const auto numOutputs = outputBuffer.getNumChannels();
    auto* out0 = numOutputs > 0 ? outputBuffer.getWritePointer (0, startSample) : nullptr;
    auto* out1 = numOutputs > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    const auto end = (double) sound->length;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto i = (int) sourceSamplePosition;
        const auto a = (float) (sourceSamplePosition - i);

        auto l = a * in0[i + 1] + (1.0f - a) * in0[i];
        auto r = in1 != nullptr ? a * in1[i + 1] + (1.0f - a) * in1[i] : l;

        const auto e = envelope.getNextSample();
        l *= e * leftGain;
        r *= e * rightGain;

        if (out1 != nullptr)
        {
            out0[k] += l;
            out1[k] += r;
        }
        else if (out0 != nullptr)
        {
            out0[k] += (r + l) * 0.5f;
        }

        sourceSamplePosition = pitchRatio + sourceSamplePosition;

        // Written so that a position that is not a number also ends the note.
        if (! (sourceSamplePosition <= end))
        {
            stopNote (0.0f, false);
            break;
        }
    }
}

} // namespace juce
