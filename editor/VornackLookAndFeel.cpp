/*
 * Draws the window's controls in one grey style: knobs with tick marks, a rim, a shaded face and a
 * pointer; buttons as raised blocks that sink when pressed; and smaller label fonts. The knob
 * drawing is split into pure helpers that derive every size from the knob's radius r and a unit u
 * of 4 percent of it. drawRotarySlider paints their results back to front, so each later layer
 * covers the earlier ones.
 */
#include "VornackLookAndFeel.h"

#include "PlatformFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** v truncated toward zero, as a pixel count. */
    int truncated (double v) { return (int) v; }

    /** The shadow sizes never go below one pixel of blur. */
    juce::DropShadow shadow (juce::uint32 argb, int radius, int offsetY)
    {
        return juce::DropShadow (juce::Colour (argb), std::max (1, radius), { 0, offsetY });
    }
}

VornackLookAndFeel::VornackLookAndFeel()
{
    fontSize = 18.0f;
    // The knobs' own text colour, set on each slider as it is attached, takes precedence over this
    // one.
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFA0A0A0));

    // The framework's default look-and-feel answers every font's face, in every
    // window of the module. Its setter acts only when the name changes, so only
    // the first editor of the process clears the typeface cache.
    juce::LookAndFeel::getDefaultLookAndFeel()
        .setDefaultSansSerifTypefaceName (PlatformFonts::getFamilyStandingInFor (defaultTypefaceName));
}

VornackLookAndFeel::~VornackLookAndFeel() = default;

//==============================================================================
void VornackLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool shouldDrawButtonAsDown)
{
    auto block = button.getLocalBounds();
    // The black block starts 2 pixels in from the top left, clamped for buttons smaller than that.
    block.removeFromLeft (std::min (block.getWidth(), 2));
    block.removeFromTop (std::min (block.getHeight(), 2));

    g.setColour (juce::Colours::black);
    g.fillRect (block);

    // The face is drawn 2 pixels up and left of the block, leaving a black edge on the right and
    // bottom; when pressed, it moves 1 pixel back. For a 32 x 32 button the block is (2, 2, 30,
    // 30) and the face (0, 0, 30, 30), or (1, 1, 30, 30) when down.
    const auto sink = (shouldDrawButtonAsDown ? 1 : 0) - 2;
    g.setColour (juce::Colour (button.getToggleState() ? 0xFF606060 : 0xFF484848));
    g.fillRect (block.translated (sink, sink));
}

juce::Font VornackLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (fontSize, juce::Font::plain);
}

void VornackLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool, bool shouldDrawButtonAsDown)
{
    auto font = getTextButtonFont (button, button.getHeight());
    // Button text is 3 points smaller than the button font: 15 at the size of 18.
    font.setHeight (font.getHeight() - 3.0f);
    g.setFont (font);
    g.setColour (juce::Colour (button.getToggleState() ? 0xFFFFFFFF : 0xFFB0B0B0));

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // For a 100 x 24 button: yIndent is min(4, 7) = 4, corner is 12, fontHeight is round(9) = 9,
    // and each indent is min(9, 2 + 6) = 8. The text gets 84 x 12 pixels at (9, 5), or at (11, 7)
    // when pressed.
    const auto yIndent = std::min (4, juce::roundToInt (0.3 * h));
    const auto corner = std::min (h, w) / 2;
    const auto fontHeight = juce::roundToInt (0.6 * font.getHeight());
    const auto leftIndent  = std::min (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = std::min (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - leftIndent - rightIndent;
    // Pressed text moves 2 pixels, twice the face's 1.
    const auto shift = shouldDrawButtonAsDown ? 3 : 1;

    // A button too narrow for both indents draws no text.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(),
                          leftIndent + shift, yIndent + shift, textWidth, h - 2 * yIndent - 4,
                          juce::Justification::centred, 2);
}

juce::Font VornackLookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    // The label keeps its typeface and style; only its height is set, to 14.4.
    font.setHeight (fontSize * 0.8f);
    return font;
}

//==============================================================================
VornackLookAndFeel::KnobGeometry VornackLookAndFeel::getKnobGeometry (int x, int y, int width, int height,
                                                                      float sliderPos, float startAngle, float endAngle)
{
    KnobGeometry k;

    // For a 75 x 55 area r = 22 and u = 0.88, so each shadow's truncated blur and offset come to
    // 0, and each blur is raised to 1.
    const auto r = std::min (0.4 * width, 0.4 * height);
    const auto u = 0.04 * r;
    const auto cx = x + 0.5 * width;
    // The centre sits 6 pixels below the middle of the area.
    const auto cy = y + 0.5 * height + 6.0;

    k.radius = r;
    k.unit = u;
    k.centreX = cx;
    k.centreY = cy;
    // sliderPos runs from 0 to 1 over the rotary range.
    k.angle = startAngle + sliderPos * (endAngle - startAngle);
    k.tickLength = (float) (0.1 * r);

    // The rim ring has a diameter of 2.04 r, just outside the ticks; the face has 1.6 r.
    k.rimArea = { (float) (cx - 1.02 * r), (float) (cy - 1.02 * r), (float) (2.04 * r), (float) (2.04 * r) };
    k.rimThickness = (float) (0.5 * u);
    k.rimShadow = shadow (0x50000000, truncated (0.5 * u), -truncated (u));

    k.faceArea = { (float) (cx - 0.8 * r), (float) (cy - 0.8 * r), (float) (1.6 * r), (float) (1.6 * r) };
    k.faceShadow = shadow (0xFF000000, truncated (u), truncated (u));

    // The light sits high on the face; the dark end lies a tenth of a pixel
    // below the face's lower edge.
    k.gradientLight = { (float) cx, (float) (cy - 0.6 * r) };
    // The radial gradient's radius is the distance between the two points, 1.6 r + 0.1, or about
    // 35.3 pixels for r = 22. The face's lowest point lies 1.4 r from the light point, so it never
    // reaches the full dark colour.
    k.gradientDark  = { (float) cx, (float) (cy + r + 0.1) };

    // Before turning, the pointer is a bar 3 u wide standing above the origin, from 0.8 r - 2 u to
    // 0.4 r - 2 u above it (15.84 to 7.04 pixels for r = 22), so angle 0 points straight up.
    k.pointer = { (float) (-1.5 * u), (float) (2.0 * u - 0.8 * r), (float) (3.0 * u), (float) (0.4 * r) };
    k.pointerShadow = shadow (0xFF000000, truncated (0.5 * u), truncated (u));

    return k;
}

float VornackLookAndFeel::getTickStep (double interval, double minimum, double maximum)
{
    const auto step = (float) (interval / (maximum - minimum));

    // NaN comes from a zero range with zero interval. Continuous knobs (interval 0), and steps
    // finer than 0.019 or coarser than 0.79, get ten divisions and 11 ticks. A choice knob of 3
    // names gets interval / range = 1/2, with ticks at 0, 0.5 and 1.
    if (std::isnan (step) || step < 0.019f || step > 0.79f)
        return 0.1f;

    return step;
}

std::vector<float> VornackLookAndFeel::getTickPositions (float step)
{
    std::vector<float> positions;

    // The step must be positive, as getTickStep's results are. The 1.01 bound keeps the last tick
    // when the float sum lands just above 1.
    for (float s = 0.0f; s <= 1.01f; s += step)
        positions.push_back (s);

    return positions;
}

juce::Rectangle<float> VornackLookAndFeel::getTickArea (double radius, double unit, double tickLength, bool raised)
{
    // Raised ticks are 0.707 u wide and flat ones 0.4 u; both are drawn to the left of the turning
    // axis.
    const auto width = (float) ((double) (raised ? 0.707f : 0.4f) * unit);
    // The tick runs inward from r - u for 0.1 r: with r = 22 and u = 0.88, from 21.12 to 18.92
    // pixels from the centre, between the face and the rim.
    return { -width, (float) -(radius - unit), width, (float) tickLength };
}

juce::DropShadow VornackLookAndFeel::getTickShadow (double unit)
{
    // A faint white glow offset downward by a quarter unit, truncated; below u = 10 its blur
    // truncates to 0 and is raised to 1.
    return shadow (0x40FFFFFF, truncated ((double) 0.1f * unit), truncated (0.25 * unit));
}

juce::AffineTransform VornackLookAndFeel::getTurn (float angle, double centreX, double centreY)
{
    // Rotation comes first, about the origin the shapes are built around, and the translation then
    // carries them to the knob's centre; the other order would swing them around the component's
    // corner.
    return juce::AffineTransform::rotation (angle).translated ((float) centreX, (float) centreY);
}

//==============================================================================
void VornackLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto k = getKnobGeometry (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);

    // The raised black ticks go first and the narrower translucent pass lies over them; the rim,
    // face and pointer then cover the middle.
    drawTickMarks (g, slider, rotaryStartAngle, rotaryEndAngle, k.radius, k.unit, k.centreX, k.centreY, k.tickLength, true);
    drawTickMarks (g, slider, rotaryStartAngle, rotaryEndAngle, k.radius, k.unit, k.centreX, k.centreY, k.tickLength, false);

    juce::Path rim;
    rim.addEllipse (k.rimArea);
    g.setColour (juce::Colour (0xFF000000));
    g.strokePath (rim, juce::PathStrokeType (k.rimThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // The rim's shadow is drawn after its stroke.
    k.rimShadow.drawForPath (g, rim);

    juce::Path face;
    face.addEllipse (k.faceArea);
    k.faceShadow.drawForPath (g, face);

    g.setColour (juce::Colour (0xFFFFFFFF));
    // A white copy 1 pixel up and a black one 1 pixel down leave a light top edge and a dark
    // bottom edge around the gradient face drawn over them.
    g.fillEllipse (k.faceArea.translated (0.0f, -1.0f));
    g.setColour (juce::Colour (0xFF000000));
    g.fillEllipse (k.faceArea.translated (0.0f, 1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFA0A0A0), k.gradientLight,
                                             juce::Colour (0xFF707070), k.gradientDark, true));
    g.fillEllipse (k.faceArea);

    juce::Path pointer;
    pointer.addRectangle (k.pointer);
    pointer.applyTransform (getTurn (k.angle, k.centreX, k.centreY));
    k.pointerShadow.drawForPath (g, pointer);
    g.setColour (juce::Colour (0xFFF0F0F0));
    g.fillPath (pointer);
}

void VornackLookAndFeel::drawTickMarks (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                                        double radius, double unit, double centreX, double centreY, double tickLength,
                                        bool raised)
{
    const auto step = getTickStep (slider.getInterval(), slider.getMinimum(), slider.getMaximum());
    const auto tick = getTickArea (radius, unit, tickLength, raised);
    const auto glow = getTickShadow (unit);

    for (const auto s : getTickPositions (step))
    {
        juce::Path path;
        path.addRectangle (tick);
        // Each tick turns to its fraction s of the way from the start angle to the end angle.
        path.applyTransform (getTurn (startAngle + (endAngle - startAngle) * s, centreX, centreY));

        // Only the raised pass draws the glow, under a solid black tick; the flat pass is about 31
        // percent black.
        if (raised)
        {
            glow.drawForPath (g, path);
            g.setColour (juce::Colour (0xFF000000));
        }
        else
        {
            g.setColour (juce::Colour (0x50000000));
        }

        g.fillPath (path);
    }
}
