#include "SamplerSoundLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace juce
{

void SamplerSoundLog::AtomicEnvelopeParameters::store (const ADSR::Parameters& p) noexcept
{
    attack.store (p.attack, std::memory_order_relaxed);
    decay.store (p.decay, std::memory_order_relaxed);
    sustain.store (p.sustain, std::memory_order_relaxed);
    release.store (p.release, std::memory_order_relaxed);
}

ADSR::Parameters SamplerSoundLog::AtomicEnvelopeParameters::load() const noexcept
{
    return { attack.load (std::memory_order_relaxed),
             decay.load (std::memory_order_relaxed),
             sustain.load (std::memory_order_relaxed),
             release.load (std::memory_order_relaxed) };
}

//==============================================================================
SamplerSoundLog::SamplerSoundLog (AudioFormatReader& source, const BigInteger& notes, int midiNoteForNormalPitch)
    : sourceSampleRate (source.sampleRate),
      midiNotes (notes),
      midiRootNote (midiNoteForNormalPitch)
{
    if (! (sourceSampleRate > 0.0) || source.lengthInSamples <= 0 || source.numChannels == 0)
        return;

    // Ten seconds of the file at most. The comparison runs in 64 bits so that a
    // file longer than 2^31 samples cannot wrap to a small or negative count, and
    // a header claiming an absurd sample rate is held to what a 32-bit count and
    // the four extra samples allow.
    constexpr auto maxLength = (std::int64_t) std::numeric_limits<std::int32_t>::max() - extraSamples;
    const auto tenSeconds = sourceSampleRate * maxSeconds;
    const auto cap = tenSeconds >= (double) maxLength ? maxLength : (std::int64_t) tenSeconds;
    const auto held = (std::int32_t) std::min (cap, (std::int64_t) source.lengthInSamples);
    const auto numChannels = (int) std::min (source.numChannels, (unsigned int) 2);

    try
    {
        data = std::make_unique<AudioBuffer<float>> (numChannels, held + extraSamples);
    }
    catch (const std::bad_alloc&)
    {
        // A header that claims more audio than memory holds gives a sound
        // without data, which is never played.
        data.reset();
        return;
    }

    length = held;

    // The reader delivers silence where the file has fewer samples than asked
    // for. A reader that fails leaves the buffer as it was allocated, unset.
    if (! source.read (data.get(), 0, length + extraSamples, 0, true, true))
    {
        data.reset();
        length = 0;
        return;
    }

    // A file of floats can hold infinities and NaNs, which would reach the
    // host's output: they load as 0. (Whole numbers always convert to finite
    // values.) The test is on the bits, which no compiler setting can fold away.
    if (source.usesFloatingPointData)
    {
        for (int ch = 0; ch < data->getNumChannels(); ++ch)
        {
            auto* samples = data->getWritePointer (ch);

            for (int i = 0; i < data->getNumSamples(); ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));

                if ((bits & 0x7f800000u) == 0x7f800000u)
                    samples[i] = 0.0f;
            }
        }
    }
}

SamplerSoundLog::~SamplerSoundLog() = default;

bool SamplerSoundLog::appliesToNote (int midiNoteNumber)
{
    return midiNotes[midiNoteNumber];
}

bool SamplerSoundLog::appliesToChannel (int)
{
    return true;
}

} // namespace juce
