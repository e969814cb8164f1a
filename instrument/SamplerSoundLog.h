#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "SampleMemoryPool.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

/** One loaded sample file as the synthesiser sees it.

    Holds at most ten seconds of at most two channels of the file, plus four
    samples beyond the played part for the voice's interpolation, the MIDI notes
    the sound answers to and its root note. It also carries a copy of the
    instrument's current per-sound settings, which the processor rewrites before
    every block and whenever the editor changes a control, and which a voice
    reads once when its note starts.

    Thread safety of the per-sound settings: they are written without a lock by
    the audio thread (at the start of each block) and by the message thread
    (after knob changes and on the editor's timer), and read by voices on the
    audio thread when a note starts. Each setting is therefore its own lock-free
    atomic, stored and loaded with relaxed ordering: every read sees a whole
    value that one of the writers stored, never a torn one. A note that starts
    while a writer is half-way through may take some settings from the previous
    update and some from the new one; each value on its own is valid, and the
    next note takes the new set. The envelope settings are four such atomics
    (see AtomicEnvelopeParameters). Writers should use store (x, relaxed) and
    readers load (relaxed); nothing else orders on these fields.

    The audio fields (data to midiRootNote) are written only in the constructor,
    before the sound is shared, and never change afterwards, except that the
    loader may take the sample memory back (releaseMemory) from a sound that
    nothing but the loader holds any more, right before it deletes the sound.

    The samples live in one block of memory that the sound owns; `data` refers
    to it, channel by channel.
*/
class SamplerSoundLog : public SynthesiserSound
{
public:
    /** The envelope's attack, decay, sustain and release settings, each held
        in its own atomic so that two threads may write them while voices read.
    */
    struct AtomicEnvelopeParameters
    {
        AtomicEnvelopeParameters() = default;

        /** Stores all four fields (relaxed). */
        void store (const ADSR::Parameters& p) noexcept;

        /** Loads all four fields (relaxed) into a parameters record. */
        ADSR::Parameters load() const noexcept;

        std::atomic<float> attack  { 0.1f };
        std::atomic<float> decay   { 0.1f };
        std::atomic<float> sustain { 1.0f };
        std::atomic<float> release { 0.1f };
    };

    /** Reads the audio from the reader at once; the reader is not kept. With a
        pool, the samples go into memory taken from it (see SampleMemoryPool);
        a failed read gives the memory back to it. */
    SamplerSoundLog (AudioFormatReader& source, const BigInteger& notes, int midiNoteForNormalPitch,
                     SampleMemoryPool* memoryPool = nullptr);
    ~SamplerSoundLog() override;

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    /** False when the file held no samples (or no usable sample rate): such a
        sound has no audio, must not be added to a synthesiser, and a voice
        never starts a note on it.
    */
    bool hasData() const noexcept { return data != nullptr; }

    /** The number of samples held per channel: length + 4, or 0 without data. */
    int getNumHeldSamples() const noexcept { return data != nullptr ? data->getNumSamples() : 0; }

    /** Takes the sample memory out, leaving the sound without data. Only for a
        sound that no voice plays and no list holds but the caller's: no other
        thread may read the samples any more. */
    SampleMemoryPool::Block releaseMemory() noexcept;

    /** The floats one channel's samples take in the memory block: the held
        samples, rounded up to a whole number of cache lines. */
    static std::size_t channelStride (int numHeldSamples) noexcept;

    //==============================================================================
    std::unique_ptr<AudioBuffer<float>> data;
    double sourceSampleRate = 0.0;
    BigInteger midiNotes;
    std::int32_t length = 0;
    std::int32_t midiRootNote = 0;

    // Per-sound settings (see the class comment for how they are shared).
    std::atomic<float> playbackRate { 0.0f };
    std::atomic<float> gain { 1.0f };
    std::atomic<float> pan { 0.0f };
    std::atomic<float> randomPitch { 0.0f };
    std::atomic<float> randomOther { 0.0f };
    std::atomic<float> probability { 1.0f };
    std::atomic<float> velocityToVolume { 0.0f };
    std::atomic<float> velocityToOffset { 0.0f };
    std::atomic<float> velocityToProbability { 0.0f };
    std::atomic<bool> milliseconds { false };
    std::atomic<std::int32_t> curveType { 0 };
    AtomicEnvelopeParameters envelopeParameters;

    /** The longest sound held, in seconds of the file. */
    static constexpr double maxSeconds = 10.0;
    /** Samples held beyond the played part, for the interpolation. */
    static constexpr int extraSamples = 4;

    static_assert (std::atomic<float>::is_always_lock_free, "settings must be lock-free");
    static_assert (std::atomic<std::int32_t>::is_always_lock_free, "settings must be lock-free");
    static_assert (std::atomic<bool>::is_always_lock_free, "settings must be lock-free");

private:
    SampleMemoryPool::Block memory;

    JUCE_LEAK_DETECTOR (SamplerSoundLog)
};

} // namespace juce
