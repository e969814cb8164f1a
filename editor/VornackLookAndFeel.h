#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The editor's look: rotary knobs drawn as a ring of tick marks around a
    shadowed, bevelled face with a light pointer; labels at a fixed height; flat
    raised text buttons. Building one also makes "Microsoft Sans Serif" the
    default sans-serif face of the whole module (where that face is missing, the
    installed family that stands in for it).
*/
class VornackLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VornackLookAndFeel();
    ~VornackLookAndFeel() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** Draws the ring of tick marks of one pass: raised (a light glow under black
        ticks) or flat (translucent ticks). */
    void drawTickMarks (juce::Graphics&, juce::Slider&, float startAngle, float endAngle,
                        double radius, double unit, double centreX, double centreY, double tickLength,
                        bool raised);

    //==============================================================================
    /** The face that the module's default text asks for. */
    static constexpr const char* defaultTypefaceName = "Microsoft Sans Serif";

    /** Everything a knob's drawing takes from its rotary area and value. */
    struct KnobGeometry
    {
        double radius = 0, unit = 0, centreX = 0, centreY = 0;
        float angle = 0, tickLength = 0;

        juce::Rectangle<float> faceArea, rimArea;
        float rimThickness = 0;
        juce::DropShadow rimShadow, faceShadow, pointerShadow;

        /** The pointer before it is turned to the angle and moved to the centre. */
        juce::Rectangle<float> pointer;
        juce::Point<float> gradientLight, gradientDark;
    };

    static KnobGeometry getKnobGeometry (int x, int y, int width, int height,
                                         float sliderPos, float startAngle, float endAngle);

    /** The spacing of the tick marks as a proportion of the arc: the slider's
        interval over its range, or 0.1 where that gives too many or too few. */
    static float getTickStep (double interval, double minimum, double maximum);

    /** The positions of the ticks along the arc, 0 to 1, for a step. */
    static std::vector<float> getTickPositions (float step);

    /** One tick mark of a pass before it is turned and moved. */
    static juce::Rectangle<float> getTickArea (double radius, double unit, double tickLength, bool raised);

    /** The glow under each tick of the raised pass. */
    static juce::DropShadow getTickShadow (double unit);

    /** The turn of a tick or the pointer to an angle around the knob's centre. */
    static juce::AffineTransform getTurn (float angle, double centreX, double centreY);

    //==============================================================================
    float fontSize = 18.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornackLookAndFeel)
};
