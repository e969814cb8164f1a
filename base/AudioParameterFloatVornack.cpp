#include "AudioParameterFloatVornack.h"

#include <cmath>

namespace juce
{

namespace
{
    AudioParameterFloatAttributes makeAttributes()
    {
        return AudioParameterFloatAttributes();
    }

    const NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.0f, 1.0f, false };

    std::string defaultUnitForKind (int kind)
    {
        switch (kind)
        {
            case 2:  return "%";
            case 4:
            case 5:  return "dB";
            case 6:  return "Hz";
            case 9:  return "oct";
            case 12: return ":1";
            default: return {};
        }
    }
}

AudioParameterFloatVornack::AudioParameterFloatVornack (String parameterID, String name,
                                                        float minimumToUse, float maximumToUse,
                                                        float defaultToUse, int kindToUse,
                                                        std::string unit)
    : AudioParameterFloat (ParameterID (parameterID, 0), name, unitRange, defaultToUse, makeAttributes())
{
    kind = kindToUse;
    minimum = minimumToUse;
    maximum = maximumToUse;
    stepCount = 0;

    if (unit.length() > 0)
        setUnitLabel (unit);
    else
        unitLabel = String::fromUTF8 (defaultUnitForKind (kind).c_str());

    setValueNotifyingHost (defaultToUse);
    defaultValue = defaultToUse;
}

AudioParameterFloatVornack::AudioParameterFloatVornack (String parameterID, String name,
                                                        std::vector<std::string> choiceNames)
    : AudioParameterFloat (ParameterID (parameterID, 0), name, unitRange, 0.0f, makeAttributes())
{
    kind = 10;
    minimum = 0.0f;
    maximum = 1.0f;
    stepCount = 10;
    choices = choiceNames;

    setValueNotifyingHost (0.0f);
    defaultValue = 0.0f;
}

AudioParameterFloatVornack::~AudioParameterFloatVornack() = default;

std::vector<std::string> AudioParameterFloatVornack::getChoices() const
{
    return choices;
}

int AudioParameterFloatVornack::getChoiceIndex (float value) const
{
    if (kind == 10 && stepCount >= 2)
        return (int) std::lround ((float) (stepCount - 1) * value);

    return 0;
}

int AudioParameterFloatVornack::getChoiceIndex() const
{
    return getChoiceIndex (get());
}

void AudioParameterFloatVornack::setUnitLabel (std::string unit)
{
    unitLabel = String::fromUTF8 (unit.data(), (int) unit.size());
}

} // namespace juce
