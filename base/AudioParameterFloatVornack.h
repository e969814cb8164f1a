#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>
#include <vector>

namespace juce
{

/** A float parameter that always shows the host a 0..1 range, and keeps beside it
    the real range, a display kind, a step count with optional choice names, the
    default and a unit text.
*/
class AudioParameterFloatVornack : public AudioParameterFloat
{
public:
    /** A plain parameter: defaultValue is a 0..1 value, unit is UTF-8 and may be
        empty, in which case the kind's default unit applies. */
    AudioParameterFloatVornack (String parameterID, String name,
                                float minimum, float maximum, float defaultValue,
                                int kind, std::string unit);

    /** A choice parameter (kind 10) with ten evenly spaced positions. */
    AudioParameterFloatVornack (String parameterID, String name, std::vector<std::string> choices);

    ~AudioParameterFloatVornack() override;

    std::vector<std::string> getChoices() const;
    int getChoiceIndex (float value) const;
    int getChoiceIndex() const;
    void setUnitLabel (std::string unit);

    /** The display text of a 0..1 value, as UTF-8: what the host and the knob
        show. Values outside 0..1 are formatted by the same rules. */
    std::string valueToText (float value) const;

    /** A time in seconds as a count of the largest calendar or clock unit that
        fits at least once ("1 hour" for 5400 seconds). */
    std::string formatDuration (double seconds) const;

    std::int32_t kind = 0;
    float defaultValue = 0.0f;
    std::int32_t stepCount = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<std::string> choices;
    String unitLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatVornack)
};

} // namespace juce
