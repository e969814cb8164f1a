#include "SamplerVoiceLog.h"

namespace juce
{

SamplerVoiceLog::SamplerVoiceLog() = default;
SamplerVoiceLog::~SamplerVoiceLog() = default;

bool SamplerVoiceLog::canPlaySound (SynthesiserSound*)
{
    return false;
}

void SamplerVoiceLog::startNote (int, float, SynthesiserSound*, int) {}

void SamplerVoiceLog::stopNote (float, bool)
{
    clearCurrentNote();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}
void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>&, int, int) {}

} // namespace juce
