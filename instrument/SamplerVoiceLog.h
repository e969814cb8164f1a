#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{

/** One of the instrument's 128 voices.

    For now a voice that answers to no sound: the synthesiser keeps its voices
    idle and renders silence until the sample engine plays sounds through them.
*/
class SamplerVoiceLog : public SynthesiserVoice
{
public:
    SamplerVoiceLog();
    ~SamplerVoiceLog() override;

    bool canPlaySound (SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int controllerNumber, int newValue) override;
    void renderNextBlock (AudioBuffer<float>&, int startSample, int numSamples) override;
    using SynthesiserVoice::renderNextBlock;

private:
    JUCE_LEAK_DETECTOR (SamplerVoiceLog)
};

} // namespace juce
