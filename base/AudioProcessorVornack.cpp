#include "AudioProcessorVornack.h"

namespace juce
{

template <typename Fn>
void AudioProcessorVornack::forEachParameterWithID (Fn&& fn)
{
    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            fn (*withID);
}

AudioProcessorVornack::AudioProcessorVornack() = default;

AudioProcessorVornack::~AudioProcessorVornack()
{
    // Unregister before the framework's destructor deletes the parameters.
    if (listenersAdded)
    {
        listenersAdded = false;
        forEachParameterWithID ([this] (AudioProcessorParameterWithID& p) { p.removeListener (this); });
    }
}

void AudioProcessorVornack::setSetting (String key, String value)
{
    settings[key] = value;
}

void AudioProcessorVornack::addParameterListeners()
{
    if (listenersAdded)
        return;

    listenersAdded = true;
    forEachParameterWithID ([this] (AudioProcessorParameterWithID& p) { p.addListener (this); });
}

void AudioProcessorVornack::parameterValueChanged (int, float)
{
    paramsChanged = true;
    samplesSinceParamChange = 0;
}

void AudioProcessorVornack::parameterGestureChanged (int, bool) {}

//==============================================================================
void AudioProcessorVornack::prepareToPlay (double, int)
{
    addParameterListeners();
}

void AudioProcessorVornack::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    addParameterListeners();
    buffer.clear();
}

//==============================================================================
int AudioProcessorVornack::getNumPrograms()                       { return 1; }
int AudioProcessorVornack::getCurrentProgram()                    { return 0; }
void AudioProcessorVornack::setCurrentProgram (int)               {}
const String AudioProcessorVornack::getProgramName (int)          { return {}; }
void AudioProcessorVornack::changeProgramName (int, const String&) {}

//==============================================================================
void AudioProcessorVornack::getStateInformation (MemoryBlock&) {}
void AudioProcessorVornack::setStateInformation (const void*, int) {}

} // namespace juce
