#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The framework's synthesiser, unchanged, with its lock open to the processor:
    the message thread walks the sound list under the same lock that rendering
    and the loader take.
*/
class SampleSynthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getLock() const noexcept { return lock; }
};
