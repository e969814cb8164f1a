#pragma once

#include "ADSRLog.h"
#include "VoiceMixer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{

class SamplerSoundLog;

/** One of the instrument's 128 voices: plays a SamplerSoundLog per note.

    At note start the voice decides once whether the note sounds (the
    probability gate) and then settles its pitch, start position, level, pan and
    envelope from the sound's current settings and fresh random numbers. While
    the note sounds it reads the sound with linear interpolation and adds it,
    shaped by the envelope, into the output. The note ends when the read
    position passes the end of the sound, whatever the envelope is doing.

    A sound without data (a file that held no samples) is never read: a note
    on it is dropped at once, like a note the gate rejects.

    Rendering works in runs of samples with the same result, bit for bit, as
    the plain per-sample loop (read, envelope step, gains, sum): the envelope's
    levels for a run with the read positions stepped alongside, then the sound
    read at those positions, then the curve's output, gains and sum, the last
    steps with the processor's best instruction set (VoiceMixer).

    Audio thread only; no locks, no allocation.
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

    //==============================================================================
    // The note's running state, settled in startNote and advanced by rendering.
    // Open for inspection; only the voice writes it.
    double pitchRatio = 0.0;
    double sourceSamplePosition = 0.0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    ADSRLog envelope;

    /** Renders with another version of the mixing step than the processor's
        best; the result is the same. For tests and measurements.
    */
    void setInstructionSet (VoiceMixer::InstructionSet instructionSet) noexcept;

    /** The samples rendered per run, at most. */
    static constexpr int runLength = 256;

private:
    void renderRuns (const SamplerSoundLog&, float* out0, float* out1, int numSamples) noexcept;

    const VoiceMixer* mixer = &VoiceMixer::getBest();

    // The sound that startNote began the current note on, which the base class
    // holds for as long as the note lasts; null when the note did not start.
    SamplerSoundLog* playingSound = nullptr;

    JUCE_LEAK_DETECTOR (SamplerVoiceLog)
};

} // namespace juce
