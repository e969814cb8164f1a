#pragma once

#include "AudioParameterFloatVornack.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob bound to one parameter: its range follows the parameter's kind,
    step count and choices, a read-only box below shows the parameter's text,
    each user change is wrapped in a change gesture, and a double-click or a
    Ctrl-click returns it to the parameter's default.

    The knob sets no parameter value itself: its listener does (the editor).
*/
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    /** Binds the knob to a parameter that outlives it; call once. */
    void attach (juce::AudioParameterFloatVornack* parameterToControl);

    /** Drag distances in pixels for the whole range. */
    static constexpr int normalDragPixels = 250;
    static constexpr int fineDragPixels = 2500;

    juce::AudioParameterFloatVornack* parameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
