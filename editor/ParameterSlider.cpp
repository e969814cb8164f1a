#include "ParameterSlider.h"

ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::attach (juce::AudioParameterFloatVornack* parameterToControl)
{
    jassert (parameterToControl != nullptr);
    parameter = parameterToControl;

    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    // The box shows what the host shows for the same 0..1 value.
    textFromValueFunction = [this] (double value)
    {
        const auto text = parameter->valueToText ((float) value);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };

    // The knob's value is the parameter's 0..1 value. A choice parameter puts
    // its names at steps of 1 / (stepCount - 1); the knob reaches the last name
    // and no further.
    double maximum = 1.0;
    double interval = 0.0;

    if (parameter->kind == 10)
    {
        const auto names = (int) parameter->getChoices().size();

        if (names >= 2 && parameter->stepCount >= 2)
        {
            maximum = (names - 1) / (double) (parameter->stepCount - 1);
            interval = maximum / (names - 1);
        }
    }
    else if (parameter->stepCount >= 2)
    {
        interval = 1.0 / (parameter->stepCount - 1);
    }

    setRange (0.0, maximum, interval);

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF909090));

    // Every drag is an absolute drag; Alt chooses the fine drag instead.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setVelocityBasedMode (false);

    // The framework calls these around each drag, each reset to the default
    // and each wheel step, so the host sees every change inside a gesture.
    onDragStart = [this]
    {
        parameter->beginChangeGesture();

        // Chosen once, as the drag starts: Alt pressed or let go during the
        // drag changes nothing until the next one.
        setMouseDragSensitivity (juce::ModifierKeys::getCurrentModifiers().isAltDown() ? fineDragPixels
                                                                                       : normalDragPixels);
    };

    onDragEnd = [this] { parameter->endChangeGesture(); };

    setDoubleClickReturnValue (true, (double) parameter->defaultValue, juce::ModifierKeys::ctrlModifier);
}
