#include "EditorTestSupport.h"
#include "PlatformFonts.h"
#include "VornackLookAndFeel.h"

#include <cmath>

namespace
{

using Geometry = VornackLookAndFeel::KnobGeometry;

// Compares each edge separately with a tolerance, because the expected values come from products
// such as 40 × 0.88 that are not exact in float.
void expectRect (juce::Rectangle<float> actual, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR (actual.getX(), x, 1.0e-4f) << what;
    EXPECT_NEAR (actual.getY(), y, 1.0e-4f) << what;
    EXPECT_NEAR (actual.getWidth(), w, 1.0e-4f) << what;
    EXPECT_NEAR (actual.getHeight(), h, 1.0e-4f) << what;
}

void expectShadow (const juce::DropShadow& s, juce::uint32 colour, int radius, int offsetY, const char* what)
{
    EXPECT_EQ (s.colour.getARGB(), colour) << what;
    EXPECT_EQ (s.radius, radius) << what;
    EXPECT_EQ (s.offset, juce::Point<int> (0, offsetY)) << what;
}

TEST (KnobGeometry, SmallRotaryArea)
{
    // A 75 × 55 area gives radius 22, which is 0.4 of the smaller side, 55. The unit 0.88 is 22 /
    // 25, and the 500 × 500 case below keeps the same ratio: 200 / 25 = 8.
    const auto k = VornackLookAndFeel::getKnobGeometry (0, 0, 75, 55, 0.0f, -2.0f, 2.0f);

    EXPECT_DOUBLE_EQ (k.radius, 22.0);
    EXPECT_NEAR (k.unit, 0.88, 1.0e-12);
    EXPECT_DOUBLE_EQ (k.centreX, 37.5);
    EXPECT_DOUBLE_EQ (k.centreY, 33.5);

    // The face is 40 units wide (40 × 0.88 = 35.2), centred on (37.5, 33.5): 37.5 − 17.6 = 19.9
    // and 33.5 − 17.6 = 15.9. The rim thickness is half a unit.
    expectRect (k.faceArea, 19.9f, 15.9f, 35.2f, 35.2f, "face");
    expectRect (k.rimArea, 15.06f, 11.06f, 44.88f, 44.88f, "rim");
    EXPECT_NEAR (k.rimThickness, 0.44f, 1.0e-6f);

    // At 0.88 units, every shadow rounds to a radius of 1 with no offset.
    expectShadow (k.rimShadow, 0x50000000, 1, 0, "rim shadow");
    expectShadow (k.faceShadow, 0xFF000000, 1, 0, "face shadow");
    expectShadow (k.pointerShadow, 0xFF000000, 1, 0, "pointer shadow");
    expectShadow (VornackLookAndFeel::getTickShadow (k.unit), 0x40FFFFFF, 1, 0, "tick glow");

    // The pointer is given relative to the knob centre, not in slider coordinates: x = −1.5 units
    // (−1.32), width 3 units (2.64), top −18 units (−15.84), height 10 units (8.8). getTurn later
    // rotates it and moves it onto the centre.
    expectRect (k.pointer, -1.32f, -15.84f, 2.64f, 8.8f, "pointer");
    EXPECT_NEAR (k.gradientLight.x, 37.5f, 1.0e-5f);
    EXPECT_NEAR (k.gradientLight.y, 20.3f, 1.0e-5f);
    EXPECT_NEAR (k.gradientDark.x, 37.5f, 1.0e-5f);
    EXPECT_NEAR (k.gradientDark.y, 55.6f, 1.0e-5f);

    // The raised tick is wider than the flat one, but both start 24 units above the centre
    // (−21.12) and run 2.5 units (2.2), ending at −18.92.
    const auto raised = VornackLookAndFeel::getTickArea (k.radius, k.unit, k.tickLength, true);
    const auto flat = VornackLookAndFeel::getTickArea (k.radius, k.unit, k.tickLength, false);
    expectRect (raised, -0.62216f, -21.12f, 0.62216f, 2.2f, "raised tick");
    expectRect (flat, -0.352f, -21.12f, 0.352f, 2.2f, "flat tick");
    EXPECT_NEAR (raised.getBottom(), -18.92f, 1.0e-4f);
    EXPECT_TRUE (raised.contains (flat)) << "the flat ticks lie inside the raised ones";
}

TEST (KnobGeometry, LargeRotaryAreaShadows)
{
    const auto k = VornackLookAndFeel::getKnobGeometry (0, 0, 500, 500, 0.5f, -2.0f, 2.0f);

    EXPECT_DOUBLE_EQ (k.radius, 200.0);
    EXPECT_DOUBLE_EQ (k.unit, 8.0);

    // In units of 8: the rim shadow has a radius of half a unit and is lifted one unit. The face
    // shadow has a one-unit radius and is dropped one unit. The pointer shadow has a half-unit
    // radius and is dropped one unit.
    expectShadow (k.rimShadow, 0x50000000, 4, -8, "rim");
    expectShadow (k.faceShadow, 0xFF000000, 8, 8, "face");
    expectShadow (k.pointerShadow, 0xFF000000, 4, 8, "pointer");
    expectShadow (VornackLookAndFeel::getTickShadow (k.unit), 0x40FFFFFF, 1, 2, "raised tick");
}

TEST (KnobGeometry, PointerFollowsTheValueBetweenTheAngles)
{
    const float start = -2.4f, end = 2.4f;

    // The angle is start + position × (end − start). For example, 0.25 gives −2.4 + 0.25 × 4.8 =
    // −1.2.
    for (auto [position, angle] : { std::pair { 0.0f, start }, { 1.0f, end }, { 0.25f, -1.2f } })
        EXPECT_NEAR (VornackLookAndFeel::getKnobGeometry (0, 0, 75, 55, position, start, end).angle, angle, 1.0e-6f) << position;

    // Below one unit of a pixel every shadow is one pixel wide and not offset.
    const auto tiny = VornackLookAndFeel::getKnobGeometry (0, 0, 20, 20, 0.0f, start, end);
    ASSERT_LT (tiny.unit, 1.0);

    for (const auto* s : { &tiny.rimShadow, &tiny.faceShadow, &tiny.pointerShadow, })
    {
        EXPECT_EQ (s->radius, 1);
        EXPECT_EQ (s->offset, juce::Point<int>());
    }
}

// The step is the interval as a fraction of the range when that fraction lies between 0.019 and
// 0.79; otherwise it falls back to 0.1. For example, 1/9 over 2/9 gives 0.5 and 3 ticks, and 2
// over 0..10 gives 0.2 and 6 ticks.
TEST (TickMarks, CountsFollowTheStep)
{
    struct Case { double interval, minimum, maximum; int ticks; const char* what; };

    const Case cases[] = {
        { 0.1,       0.0, 1.0,        11, "0.1" },
        { 0.5,       0.0, 1.0,         3, "0.5" },
        { 1.0 / 3.0, 0.0, 1.0,         4, "1/3" },
        { 0.25,      0.0, 1.0,         5, "0.25" },
        { 0.2,       0.0, 1.0,         6, "0.2" },
        { 0.79,      0.0, 1.0,         2, "0.79, the largest step used" },
        { 1.0 / 52,  0.0, 1.0,        53, "1/52" },
        { 1.0 / 53,  0.0, 1.0,        11, "1/53 falls back to 0.1" },
        { 1.0,       0.0, 1.0,        11, "the whole range falls back to 0.1" },
        { 0.0,       0.0, 1.0,        11, "a continuous knob" },
        { 0.0,       0.5, 0.5,        11, "an empty range" },
        { 1.0 / 9,   0.0, 2.0 / 9,     3, "the curve knob" },
        { 2.0,       0.0, 10.0,        6, "a range other than 0..1" },
    };

    for (const auto& c : cases)
    {
        const auto step = VornackLookAndFeel::getTickStep (c.interval, c.minimum, c.maximum);
        const auto positions = VornackLookAndFeel::getTickPositions (step);

        // Positions run from 0 in steps until about 1. A step of 0.79 gives just 0 and 0.79, and
        // 1/3 gives 0, 1/3, 2/3 and 1.
        EXPECT_EQ ((int) positions.size(), c.ticks) << c.what;
        EXPECT_EQ (positions.front(), 0.0f) << c.what;
        // The bound is 1.01 rather than 1, because summing float steps can overshoot slightly; for
        // 0.1 the last position is 1.0000001.
        EXPECT_LE (positions.back(), 1.01f) << c.what;
    }

    // 1/52 (about 0.01923) is above the 0.019 limit and 1/53 (about 0.01887) is below it, which is
    // why the two cases above differ.
    EXPECT_EQ (VornackLookAndFeel::getTickStep (0.019, 0.0, 1.0), 0.019f) << "0.019 is inside the accepted range";
    EXPECT_EQ (VornackLookAndFeel::getTickStep (0.0189, 0.0, 1.0), 0.1f);
    EXPECT_EQ (VornackLookAndFeel::getTickStep (0.7901, 0.0, 1.0), 0.1f);
    EXPECT_FLOAT_EQ (VornackLookAndFeel::getTickPositions (0.1f).back(), 1.0000001f);
}

//==============================================================================
/** A knob on its own, drawn through the look-and-feel. */
struct DrawnKnob
{
    VornackLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow };

    DrawnKnob()
    {
        // The text box is removed so that the whole 200 × 200 bounds go to the rotary area, which
        // getSliderLayout then reports.
        slider.setLookAndFeel (&lookAndFeel);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 200, 200);
    }

    // Detaches the look-and-feel from the slider before either member is destroyed.
    ~DrawnKnob() { slider.setLookAndFeel (nullptr); }

    /** Where the pointer's middle lies for a value, from the geometry the drawing uses. */
    juce::Point<int> pointerMiddle (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto params = slider.getRotaryParameters();
        const auto layout = lookAndFeel.getSliderLayout (slider).sliderBounds;
        // Uses the same layout bounds and rotary angles that drawing uses. A mismatch between
        // getKnobGeometry and what is painted then shows up as a wrong pixel.
        const auto k = VornackLookAndFeel::getKnobGeometry (layout.getX(), layout.getY(), layout.getWidth(), layout.getHeight(),
                                                            (float) value, params.startAngleRadians, params.endAngleRadians);
        // The pointer's centre is in knob-relative coordinates until getTurn rotates it by the
        // angle about (centreX, centreY).
        return k.pointer.getCentre().transformedBy (VornackLookAndFeel::getTurn (k.angle, k.centreX, k.centreY)).roundToInt();
    }
};

TEST (KnobDrawing, PointerIsDrawnWhereTheGeometryPutsIt)
{
    DrawnKnob knob;
    const juce::Colour pointerColour (0xFFF0F0F0);

    for (const auto value : { 0.0, 0.5, 1.0 })
    {
        const auto at = knob.pointerMiddle (value);
        // The pointer colour at the computed spot shows the pointer is drawn there.
        EXPECT_EQ (render (knob.slider).getPixelAt (at.x, at.y), pointerColour) << "value " << value << " at " << at.toString();

        // The same spot is face, not pointer, when the knob points elsewhere.
        knob.slider.setValue (value < 0.5 ? 1.0 : 0.0, juce::dontSendNotification);
        // Turning the knob to the far end (0 → 1, 0.5 → 0, 1 → 0) shows that the pointer colour
        // belongs to the pointer and not to the face.
        EXPECT_NE (render (knob.slider).getPixelAt (at.x, at.y), pointerColour) << "value " << value;
    }
}

TEST (KnobDrawing, LooksTheSameEnabledOrDisabled)
{
    DrawnKnob knob;
    knob.slider.setValue (0.3, juce::dontSendNotification);
    const auto enabled = render (knob.slider);
    knob.slider.setEnabled (false);
    const auto disabled = render (knob.slider);

    int differing = 0;

    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
            differing += enabled.getPixelAt (x, y) != disabled.getPixelAt (x, y) ? 1 : 0;

    // Every pixel must match, so disabling the slider must not dim or tint anything.
    EXPECT_EQ (differing, 0);
    // Guards against comparing two blank images: more than 100 pixels within 0x18 of 0xFF888888
    // must belong to the face.
    EXPECT_GT (countPixelsNear (enabled, juce::Colour (0xFF888888), 0x18), 100) << "the face is drawn";
}

//==============================================================================
TEST (LookAndFeelFonts, LabelsAreDrawnAtFourteenPointFourWhateverTheirFont)
{
    VornackLookAndFeel lookAndFeel;

    for (const auto& own : { juce::Font (30.0f, juce::Font::bold), juce::Font (9.0f), juce::Font ("Serif", 14.4f, juce::Font::italic) })
    {
        juce::Label label;
        label.setFont (own);
        // Whatever height the label's own font has (30, 9 or 14.4), only the height is replaced;
        // the typeface and style flags are kept.
        const auto font = lookAndFeel.getLabelFont (label);

        EXPECT_FLOAT_EQ (font.getHeight(), 14.4f);
        EXPECT_EQ (font.getTypefaceName(), own.getTypefaceName());
        EXPECT_EQ (font.getStyleFlags(), own.getStyleFlags());
    }

    juce::TextButton button ("b");
    // The 50-pixel button height is passed in, but the font is still 18 points, plain, in the
    // default sans-serif face.
    const auto buttonFont = lookAndFeel.getTextButtonFont (button, 50);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 18.0f);
    EXPECT_EQ (buttonFont.getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (buttonFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (LookAndFeelColours, OnlyTheTextBoxTextColourDiffers)
{
    VornackLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 stock;

    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFFA0A0A0u);

    // Among these ids, every colour equals the stock juce::LookAndFeel_V4 colour, so only the text
    // box text colour set above is changed.
    for (const int id : std::initializer_list<int> { juce::Slider::textBoxOutlineColourId, juce::Label::textColourId, juce::ToggleButton::tickColourId,
                           juce::ResizableWindow::backgroundColourId, juce::Slider::thumbColourId, juce::TextButton::buttonColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), stock.findColour (id)) << juce::String::toHexString (id);
}

//==============================================================================
/** A text button drawn through the look-and-feel. */
juce::Image drawButton (int width, int height, bool on, bool down, const juce::String& text = "Go")
{
    VornackLookAndFeel lookAndFeel;
    juce::TextButton button (text);
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, width, height);
    button.setToggleState (on, juce::dontSendNotification);

    // The image starts fully transparent, so any pixel left at alpha 0 was not painted.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The background and text are drawn directly rather than through the button's paint, with
    // highlighting on. The red colour passed in does not show: the cases below expect grey faces.
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, true, down);
    lookAndFeel.drawButtonText (g, button, true, down);
    // Detaches the button before the local look-and-feel goes out of scope.
    button.setLookAndFeel (nullptr);
    return image;
}

TEST (TextButtons, FlatRaisedFaceOverABlackBlock)
{
    struct Case { bool on, down; juce::uint32 face; juce::Point<int> faceAt, blackAt, emptyAt; };

    // Off gives a 0xFF484848 face and on gives 0xFF606060, with black at the bottom-right corner
    // (59, 29). When pressed, the face moves one pixel to (1, 1) and leaves (0, 0) unpainted.
    const Case cases[] = {
        { false, false, 0xFF484848, { 0, 0 }, { 59, 29 }, { -1, -1 } },
        { true,  false, 0xFF606060, { 0, 0 }, { 59, 29 }, { -1, -1 } },
        { false, true,  0xFF484848, { 1, 1 }, { 59, 29 }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto image = drawButton (60, 30, c.on, c.down, {});
        EXPECT_EQ (image.getPixelAt (c.faceAt.x, c.faceAt.y).getARGB(), c.face) << c.on << c.down;
        EXPECT_EQ (image.getPixelAt (c.blackAt.x, c.blackAt.y).getARGB(), 0xFF000000u) << c.on << c.down;

        if (c.emptyAt.x >= 0)
        {
            EXPECT_EQ (image.getPixelAt (c.emptyAt.x, c.emptyAt.y).getAlpha(), 0) << "the face sinks when pressed";
        }
    }
}

TEST (TextButtons, TextIsWhiteWhenOnLightGreyWhenOffAndLeftOutWhenThereIsNoRoom)
{
    // The "WWW" text must give more than 10 near-white pixels when on. When off, it gives no white
    // pixels but more than 10 pixels near 0xFFB0B0B0.
    EXPECT_GT (countPixelsNear (drawButton (120, 40, true, false, "WWW"), juce::Colours::white, 8), 10);
    EXPECT_EQ (countPixelsNear (drawButton (120, 40, false, false, "WWW"), juce::Colours::white, 8), 0);
    EXPECT_GT (countPixelsNear (drawButton (120, 40, false, false, "WWW"), juce::Colour (0xFFB0B0B0), 8), 10);

    // Indents of at least 2 on each side leave a 4-pixel button no room for text.
    const auto narrow = drawButton (4, 40, true, false, "WWW");
    EXPECT_EQ (countPixelsNear (narrow, juce::Colours::white, 8), 0);
    // A tolerance of 0 requires the exact on-state face colour 0xFF606060.
    EXPECT_GT (countPixelsNear (narrow, juce::Colour (0xFF606060), 0), 0) << "the background is still drawn";
}

//==============================================================================
/** Lit pixels of a caption drawn with the default sans-serif face set to a name. */
int litPixelsOfCaptionWithDefaultFace (const juce::String& faceName)
{
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // This changes the shared default look-and-feel, so the name stays in force for every later
    // test until it is set again.
    defaultLookAndFeel.setDefaultSansSerifTypefaceName (faceName);

    juce::Label caption ({}, "Volume");
    caption.setBounds (0, 0, 75, 16);
    caption.setJustificationType (juce::Justification::centred);
    return countLitPixels (render (caption));
}

// The face that stands in for "Microsoft Sans Serif" differs by platform. On
// Windows the name goes to the system as it is: the system has that face, and
// its font mapper draws a face of its own choosing for a name it lacks (Wine,
// which has no face of that name, draws it so). On Linux it is an installed
// family, as the framework draws nothing in a face it cannot find.
TEST (DefaultTypeface, TheModuleDrawsItsDefaultTextInTheFaceStandingInForMicrosoftSansSerif)
{
    const auto standIn = PlatformFonts::getFamilyStandingInFor (VornackLookAndFeel::defaultTypefaceName);

   #if ! JUCE_WINDOWS
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains (standIn))
        << "\"" << standIn << "\" is not an installed family";
   #endif

    VornackLookAndFeel lookAndFeel;

    const auto face = juce::Font (12.0f).getTypefacePtr()->getName();
    EXPECT_EQ (face, standIn);

   #if JUCE_WINDOWS
    EXPECT_EQ (face, juce::String (VornackLookAndFeel::defaultTypefaceName)) << "the system is asked for the face itself";
   #endif

    juce::Label caption ({}, "Volume");
    caption.setBounds (0, 0, 75, 16);
    // More than 60 lit pixels in a 75 × 16 "Volume" caption shows that the text was drawn, not
    // just that a name was set.
    EXPECT_GT (countLitPixels (render (caption)), 60);
}

// What the framework draws in a face name that no installed face has is what
// decides the stand-in. On Linux it draws nothing at all, which the stand-in
// mends; on Windows the system's font mapper draws a substitute, which is why
// the name is handed over there as it is.
TEST (DefaultTypeface, AFaceNoneHasDrawsNothingOnLinuxWhichTheStandInMendsAndASubstituteOnWindows)
{
    const auto standIn = PlatformFonts::getFamilyStandingInFor (VornackLookAndFeel::defaultTypefaceName);
    const auto missing = juce::String ("Kestrophonic No Such Face");
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().contains (missing));

    // The stand-in first: on Linux, once the framework has drawn text in a face
    // it could not find, it draws the default face wrongly for the rest of the
    // process. The module never does that, as its first editor sets the face
    // before any text is drawn.
    EXPECT_GT (litPixelsOfCaptionWithDefaultFace (standIn), 60);

   #if JUCE_WINDOWS
    EXPECT_GT (litPixelsOfCaptionWithDefaultFace (missing), 60);
   #else
    EXPECT_EQ (litPixelsOfCaptionWithDefaultFace (missing), 0);
   #endif

    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (standIn);
}

TEST (DefaultTypeface, AnInstalledFamilyStandsForItself)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (installed.isEmpty()) << "no font is installed";

    // Checks the first and last of the installed families, covering both ends of the list without
    // a loop over all of them.
    for (const auto& family : { installed[0], installed[installed.size() - 1] })
        EXPECT_EQ (PlatformFonts::getFamilyStandingInFor (family), family);
}

TEST (DefaultTypeface, ASecondInstanceLeavesTheTypefaceCacheAlone)
{
    VornackLookAndFeel first;
    // Keeps the typeface pointer that the first instance's setup produced, so that reuse can be
    // tested by identity.
    const auto cached = juce::Font (12.0f).getTypefacePtr();

    {
        VornackLookAndFeel second;
        EXPECT_EQ (juce::Font (12.0f).getTypefacePtr(), cached) << "the cache was cleared";
    }

    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr(), cached) << "destroying an instance undoes nothing";

    // A change of the name does clear it, so the check above can fail.
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto name = PlatformFonts::getFamilyStandingInFor (VornackLookAndFeel::defaultTypefaceName);
    // Setting the name to a different value and then back must clear the cache. That proves a
    // pointer comparison does detect a cache clear.
    defaultLookAndFeel.setDefaultSansSerifTypefaceName (name + " ");
    defaultLookAndFeel.setDefaultSansSerifTypefaceName (name);
    EXPECT_NE (juce::Font (12.0f).getTypefacePtr(), cached);
}

} // namespace
