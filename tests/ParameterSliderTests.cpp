/*
 * Tests the editor's knobs against their parameters, through a fixture that opens the editor and
 * drives a simulated mouse. Each knob must take its range, default and text from its parameter.
 * The curve knob must stop at three named positions. Each user action must reach the host as
 * exactly one begin–end gesture, as recorded by HostSpy. Alt held at the start of a drag must
 * choose a ten-times finer sensitivity. Values set through the host are synced into the knobs by
 * calling syncFromParameters directly, so no timer is awaited.
 */
#include "EditorTestSupport.h"

namespace
{

// The order is the index into processor->params and editor->knobs. In the host sequences below, B,
// V and E are followed by this index: for example, attack is 2 and curve is 6.
enum { volume, pan, attack, decay, sustain, release, curve,
       rndpitch, rnddecay, vel2vol, vel2offs, vel2prob, probabl, msec };

const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

/** The deepest nesting of change gestures in a host's event list; -1 when an
    end comes without its begin. */
int deepestGesture (const juce::StringArray& events)
{
    // Trace: "B0 E0 B0 E0" gives 1, "B0 B0 E0 E0" gives 2, a leading "E0" gives −1 at once, and an
    // unclosed "B0" gives −1 at the end. Events starting with V do not change the depth.
    int depth = 0, deepest = 0;

    for (const auto& e : events)
    {
        if (e.startsWith ("B"))
            deepest = std::max (deepest, ++depth);
        else if (e.startsWith ("E") && --depth < 0)
            return -1;
    }

    return depth == 0 ? deepest : -1;
}

class Knobs : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    ParameterSlider& knob (int index) { return editor->knobs[(size_t) index]; }

    /** The middle of a knob's rotary area, above its text box. */
    juce::Point<float> knobCentre (int index)
    {
        const auto bounds = knob (index).getBounds().toFloat();
        // Presses land 27.5 pixels below the knob's top edge, on the rotary area rather than on
        // the text box below it.
        return { bounds.getCentreX(), bounds.getY() + 27.5f };
    }

    /** The parameter set as a host would, and the knob synced as the timer does. */
    void hostSets (int index, float value)
    {
        processor->params[(size_t) index]->setValueNotifyingHost (value);
        editor->syncFromParameters();
    }

    /** A vertical drag upwards: the modifier keys of its start, then of the rest. */
    void dragUp (int index, float pixels, juce::ModifierKeys atStart, juce::ModifierKeys later)
    {
        const auto from = knobCentre (index);
        mouse->press (from, atStart);
        // The first 2-pixel step is made with the start modifiers, so that the drag mode is fixed
        // before the remaining steps change the keys.
        mouse->drag (from.translated (0.0f, -2.0f), atStart);
        mouse->drag (from.translated (0.0f, -pixels / 2.0f), later);
        mouse->drag (from.translated (0.0f, -pixels), later);
        mouse->release (later);
        // Paused after release so that any gesture end the host receives late still lands in the
        // recorded sequence.
        mouse->pause();
    }
};

TEST_F (Knobs, EachKnobTakesItsRangeAndDefaultFromItsParameter)
{
    struct Row { int index; double maximum, interval, defaultValue; };

    // The curve knob's range ends at 2/9 with a step of 1/9, which gives three positions; all the
    // others are continuous from 0 to 1.
    const Row rows[] = {
        { volume,   1.0,       0.0,       0.5  },
        { pan,      1.0,       0.0,       0.5  },
        { attack,   1.0,       0.0,       0.15 },
        { decay,    1.0,       0.0,       0.6  },
        { sustain,  1.0,       0.0,       0.0  },
        { release,  1.0,       0.0,       0.4  },
        { curve,    2.0 / 9.0, 1.0 / 9.0, 0.0  },
        { rndpitch, 1.0,       0.0,       0.0  },
        { rnddecay, 1.0,       0.0,       0.25 },
        { vel2vol,  1.0,       0.0,       0.0  },
        { vel2offs, 1.0,       0.0,       0.35 },
        { vel2prob, 1.0,       0.0,       0.5  },
        { probabl,  1.0,       0.0,       1.0  },
    };

    for (const auto& row : rows)
    {
        auto& k = knob (row.index);
        SCOPED_TRACE (processor->params[(size_t) row.index]->getParameterID());

        EXPECT_EQ (k.parameter, processor->params[(size_t) row.index]);
        EXPECT_EQ (k.getMinimum(), 0.0);
        EXPECT_NEAR (k.getMaximum(), row.maximum, 1.0e-12);
        EXPECT_NEAR (k.getInterval(), row.interval, 1.0e-12);
        EXPECT_TRUE (k.isDoubleClickReturnEnabled());
        EXPECT_NEAR (k.getDoubleClickReturnValue(), row.defaultValue, 1.0e-7);
        EXPECT_NEAR (k.getValue(), row.defaultValue, 1.0e-7) << "the new editor shows the parameter";

        EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (k.getTextBoxWidth(), 100);
        EXPECT_EQ (k.getTextBoxHeight(), 20);
        EXPECT_FALSE (k.isTextBoxEditable());
        EXPECT_EQ (k.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFF909090u);
        EXPECT_EQ (k.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00000000u);
        EXPECT_FALSE (k.getVelocityBasedMode());
        EXPECT_FALSE (k.getVelocityModeIsSwappable());

        auto* box = findTextBox (k);
        ASSERT_NE (box, nullptr);
        EXPECT_FALSE (box->isEditable());

        for (const auto value : { row.defaultValue, 0.0, 0.1, row.maximum * 0.73, row.maximum })
        {
            k.setValue (value, juce::dontSendNotification);
            // The text box must always show the parameter's own valueToText of the knob's value,
            // whatever the value is.
            EXPECT_EQ (box->getText(), juce::String (k.parameter->valueToText ((float) k.getValue()))) << value;
        }
    }

    knob (volume).setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (findTextBox (knob (volume))->getText(), "+0.0 dB");
}

TEST_F (Knobs, TheCurveKnobHasThreePositions)
{
    auto& k = knob (curve);
    juce::StringArray seen;

    // A drag over the whole range, and past it, in small steps.
    hostSets (curve, 0.0f);
    const auto from = knobCentre (curve);
    mouse->press (from);

    // 300 pixels goes past the range, which 250 pixels covers at normal sensitivity, so the last
    // position is reached and held.
    for (int pixels = 0; pixels <= 300; pixels += 5)
    {
        mouse->drag (from.translated (0.0f, (float) -pixels));
        seen.addIfNotAlreadyThere (juce::String (k.getValue(), 6) + " " + findTextBox (k)->getText());
    }

    mouse->release();

    // Only three distinct values appear, each with its name: 0, 1/9 and 2/9.
    EXPECT_EQ (seen.joinIntoString (", "), "0.000000 Log, 0.111111 1/x, 0.222222 Atan");
}

TEST_F (Knobs, AHostValuePastTheLastNameShowsTheLastPositionAndStays)
{
    HostSpy host (*processor);
    hostSets (curve, 0.5f);

    // A host value of 0.5 is beyond the knob's maximum of 2/9, so the knob clamps to 2/9 and shows
    // "Atan".
    EXPECT_NEAR (knob (curve).getValue(), 2.0 / 9.0, 1.0e-12);
    EXPECT_EQ (findTextBox (knob (curve))->getText(), "Atan");
    // The clamping must not be written back: the parameter keeps 0.5, and the only event is the
    // host's own V6.
    EXPECT_EQ (processor->params[curve]->getValue(), 0.5f);
    EXPECT_EQ (host.sequence(), "V6") << "only the host's own change";
}

TEST_F (Knobs, EachUserChangeIsOneGesture)
{
    struct Case
    {
        const char* what;
        int index;
        float startValue;
        std::function<void (MouseDriver&, juce::Point<float>)> act;
        const char* sequence;
        // A value of −1 means the test only checks that the value moved.
        double endValue;   // -1: any value but the start
    };

    // A 100-pixel drag from 0 gives 0.4 (100 / 250). A double-click gives two empty gestures, then
    // a third that resets attack to its default, 0.15. Ctrl-click resets to the default in one
    // gesture. Ctrl+Shift-click opens and closes a gesture without any change.
    const Case cases[] = {
        { "a drag", volume, 0.0f,
          [] (MouseDriver& m, juce::Point<float> p) { m.press (p); m.drag (p.translated (0, -50)); m.drag (p.translated (0, -100)); m.release(); },
          "B0 V0 V0 E0", 0.4 },
        { "a wheel step", volume, 0.5f,
          [] (MouseDriver& m, juce::Point<float> p) { m.wheel (p, 0.1f); },
          "B0 V0 E0", -1.0 },
        { "a click that does not move", volume, 0.3f,
          [] (MouseDriver& m, juce::Point<float> p) { m.click (p); },
          "B0 E0", 0.3 },
        { "a double-click", attack, 0.9f,
          [] (MouseDriver& m, juce::Point<float> p) { m.doubleClick (p); },
          "B2 E2 B2 E2 B2 V2 E2", 0.15 },
        { "a Ctrl-click", attack, 0.9f,
          [] (MouseDriver& m, juce::Point<float> p) { m.click (p, ctrl); },
          "B2 V2 E2", 0.15 },
        { "a Ctrl-click on the curve knob", curve, 2.0f / 9.0f,
          [] (MouseDriver& m, juce::Point<float> p) { m.click (p, ctrl); },
          "B6 V6 E6", 0.0 },
        { "a Ctrl+Shift-click", attack, 0.9f,
          [] (MouseDriver& m, juce::Point<float> p) { m.click (p, ctrlShift); },
          "B2 E2", 0.9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hostSets (c.index, c.startValue);
        // The spy is created after hostSets, so that the host's own setting is not part of the
        // recorded sequence.
        HostSpy host (*processor);

        c.act (*mouse, knobCentre (c.index));
        mouse->pause();

        EXPECT_EQ (host.sequence(), c.sequence);
        EXPECT_EQ (deepestGesture (host.events), 1) << "gestures never nest";

        const auto value = processor->params[(size_t) c.index]->getValue();

        if (c.endValue >= 0.0)
            EXPECT_NEAR (value, c.endValue, 1.0e-6);
        else
            EXPECT_NE (value, c.startValue);

        EXPECT_NEAR (knob (c.index).getValue(), value, 1.0e-6) << "the knob shows what the host has";
    }
}

TEST_F (Knobs, AltAtTheStartOfADragChoosesTheFineDrag)
{
    struct Case { const char* what; float pixels; juce::ModifierKeys atStart, later; double expected; };

    // Alt first: the first drag is the window's first press, which takes the
    // keyboard focus, and on Windows the framework reads the keys from the
    // keyboard again then.
    const Case cases[] = {
        { "Alt: 250 pixels",                   250.0f, alt,       alt,       0.1 },
        { "125 pixels",                        125.0f, {},        {},        0.5 },
        { "250 pixels cover the range",        250.0f, {},        {},        1.0 },
        { "Alt: 2500 pixels cover the range",  2500.0f, alt,      alt,       1.0 },
        { "Alt pressed during the drag",       125.0f, {},        alt,       0.5 },
        { "Alt let go during the drag",        250.0f, alt,       {},        0.1 },
        { "Ctrl+Shift swap to no other mode",  125.0f, ctrlShift, ctrlShift, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hostSets (volume, 0.0f);
        dragUp (volume, c.pixels, c.atStart, c.later);

        EXPECT_NEAR (processor->params[volume]->getValue(), c.expected, 1.0e-6);
        // Sensitivity is 250 pixels per full range, or 2500 with Alt. It depends only on the keys
        // at the start: Alt pressed or let go mid-drag changes nothing, and Ctrl+Shift does not
        // swap to velocity mode.
        EXPECT_EQ (knob (volume).getMouseDragSensitivity(), c.atStart.isAltDown() ? 2500 : 250);
    }
}

} // namespace
