#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The framework's synthesiser with three changes for the audio thread: its lock
    is open to the processor, so the message thread walks the sound list under
    the same lock that rendering and the loader take; the whole sound list can be
    swapped in one step; and voice stealing keeps the framework's choice of voice
    without allocating a list on every steal.
*/
class SampleSynthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Reserves room for the voices a steal looks at; call once the voices are added. */
    void reserveStealingSpace();

    /** Exchanges the sound list with the given one. Under the lock only the two
        lists' storage pointers change: nothing is allocated, freed or released
        there, so the audio thread never waits on that work. */
    void swapSounds (juce::ReferenceCountedArray<juce::SynthesiserSound>& other);

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    mutable juce::Array<juce::SynthesiserVoice*> stealCandidates;
};
