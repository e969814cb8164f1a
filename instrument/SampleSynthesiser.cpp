#include "SampleSynthesiser.h"

#include <algorithm>

void SampleSynthesiser::reserveStealingSpace()
{
    const juce::ScopedLock sl (lock);
    stealCandidates.ensureStorageAllocated (voices.size());
}

void SampleSynthesiser::swapSounds (juce::ReferenceCountedArray<juce::SynthesiserSound>& other)
{
    const juce::ScopedLock sl (lock);
    sounds.swapWith (other);
}

juce::SynthesiserVoice* SampleSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                             int, int midiNoteNumber) const
{
    // The framework's policy: reuse the oldest voice, preferring one already on
    // the wanted note, then released ones, then ones no key holds; protect the
    // lowest and the highest note that are not in release. Runs under the
    // synthesiser's lock; the candidate list keeps its storage between steals.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    stealCandidates.clearQuick();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        stealCandidates.add (voice);

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (stealCandidates.begin(), stealCandidates.end(),
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    if (top == low)
        top = nullptr;

    for (auto* voice : stealCandidates)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top && ! voice->isKeyDown())
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top)
            return voice;

    // Only the protected notes are left: the lowest wins over the highest.
    return top != nullptr ? top : low;
}
