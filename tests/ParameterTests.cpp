/*
 * Tests the parameter class as a host and the editor see it. The unit label is taken from the
 * argument or derived from the kind. The host always works in 0..1 while the plain range is stored
 * as given. The choice constructor sets ten steps, and the choice index is derived from a value.
 * Typed text is read as the normalised value.
 */
#include "AudioParameterFloatVornack.h"

#include <gtest/gtest.h>

using juce::AudioParameterFloatVornack;

namespace
{

/** The host's view of a parameter: the calls a host makes go through the base class. */
const juce::AudioProcessorParameter& host (const juce::AudioProcessorParameter& p) { return p; }

// Kinds 2, 4, 5, 6, 9 and 12 give "%", "dB", "dB", "Hz", "oct" and ":1". Every other kind gives no
// unit. A non-empty unit argument always takes precedence, and a non-ASCII unit must come through
// the UTF-8 conversion unchanged.
TEST (Parameter, UnitTextComesFromTheArgumentOrTheKind)
{
    struct Case { int kind; const char* unit; const char* expected; };
    const Case cases[] = {
        { 2, "", "%" },   { 2, "ms", "ms" }, { 4, "", "dB" }, { 5, "", "dB" },
        { 6, "", "Hz" },  { 9, "", "oct" },  { 12, "", ":1" }, { 5, "dB", "dB" },
        { 1, "", "" },    { 3, "", "" },     { 7, "", "" },   { 8, "", "" },
        { 11, "", "" },   { 13, "", "" },    { 0, "", "" },   { 10, "", "" },
        { 14, "", "" },   { 7, "ms", "ms" }, { 2, "\xc2\xb0", "\xc2\xb0" },
    };

    for (const auto& c : cases)
    {
        AudioParameterFloatVornack p ("id", "Name", 0.0f, 1.0f, 0.5f, c.kind, c.unit);
        EXPECT_EQ (p.unitLabel, juce::String::fromUTF8 (c.expected)) << "kind " << c.kind << " unit '" << c.unit << "'";
        EXPECT_EQ (p.kind, c.kind);
        EXPECT_EQ (p.stepCount, 0);
        EXPECT_TRUE (p.choices.empty());
    }
}

TEST (Parameter, PlainConstructorKeepsItsArgumentsAndShowsTheHostZeroToOne)
{
    AudioParameterFloatVornack p ("attack", "Attack Time", 0.001f, 100.0f, 0.15f, 7, "ms");

    EXPECT_EQ (p.getParameterID(), "attack");
    EXPECT_EQ (p.getName (100), "Attack Time");
    EXPECT_EQ (p.minimum, 0.001f);
    EXPECT_EQ (p.maximum, 100.0f);
    EXPECT_EQ (p.defaultValue, 0.15f);
    // The range 0.001..100 is stored, but get() and the host's value both return the default 0.15
    // as given, because the host's range is 0..1.
    EXPECT_FLOAT_EQ (p.get(), 0.15f);
    EXPECT_FLOAT_EQ (host (p).getValue(), 0.15f);
    EXPECT_FLOAT_EQ (host (p).getDefaultValue(), 0.15f);
    EXPECT_EQ (p.getNormalisableRange().start, 0.0f);
    EXPECT_EQ (p.getNormalisableRange().end, 1.0f);
    EXPECT_EQ (p.getNormalisableRange().interval, 0.0f);
    EXPECT_TRUE (p.getLabel().isEmpty());
    EXPECT_EQ (host (p).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_FALSE (host (p).isDiscrete());
}

TEST (Parameter, OutOfDesignArgumentsAreStoredUnchanged)
{
    // The minimum is above the maximum and the kind is out of range, yet they are kept as passed,
    // with no check or swap.
    AudioParameterFloatVornack p ("x", "X", 5.0f, -5.0f, 0.5f, 99, "");
    EXPECT_EQ (p.minimum, 5.0f);
    EXPECT_EQ (p.maximum, -5.0f);
    EXPECT_EQ (p.kind, 99);
}

TEST (Parameter, ChoiceConstructorHasTenStepsAndStartsAtTheFirstName)
{
    AudioParameterFloatVornack p ("curve", "Decay Curve", { "Log", "1/x", "Atan" });

    EXPECT_EQ (p.kind, 10);
    EXPECT_EQ (p.stepCount, 10);
    EXPECT_EQ (p.minimum, 0.0f);
    EXPECT_EQ (p.maximum, 1.0f);
    EXPECT_EQ (p.defaultValue, 0.0f);
    EXPECT_EQ (p.get(), 0.0f);
    EXPECT_EQ (host (p).getDefaultValue(), 0.0f);
    EXPECT_TRUE (p.unitLabel.isEmpty());
    EXPECT_EQ (p.getChoices(), (std::vector<std::string> { "Log", "1/x", "Atan" }));
    // The names give ten steps, not three, and the host still sees a continuous parameter.
    EXPECT_FALSE (host (p).isDiscrete()) << "continuous for the host, like every parameter of the class";
}

TEST (Parameter, ChoiceIndexOfValues)
{
    AudioParameterFloatVornack choice ("curve", "Decay Curve", { "Log", "1/x", "Atan" });
    AudioParameterFloatVornack plain ("volume", "Volume", 0.0f, 1.0f, 0.5f, 5, "dB");
    AudioParameterFloatVornack plainKind10 ("k", "K", 0.0f, 1.0f, 0.5f, 10, "");

    struct Case { float value; int choiceIndex; };
    // The index is round(value × 9) across ten steps. For example, 0.0556 × 9 = 0.5004 gives 1,
    // 0.94 × 9 = 8.46 gives 8, and 0.95 × 9 = 8.55 gives 9. Parameters without steps always give
    // 0, even with kind 10.
    const Case cases[] = {
        { 0.0f, 0 }, { 1.0f / 9.0f, 1 }, { 2.0f / 9.0f, 2 }, { 0.5f, 5 }, { 1.0f, 9 },
        { 0.05f, 0 }, { 0.0556f, 1 }, { 1.5f / 9.0f, 2 }, { 0.94f, 8 }, { 0.95f, 9 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (choice.getChoiceIndex (c.value), c.choiceIndex) << c.value;
        EXPECT_EQ (plain.getChoiceIndex (c.value), 0) << c.value;
        EXPECT_EQ (plainKind10.getChoiceIndex (c.value), 0) << "no steps: " << c.value;
    }

    choice.setValueNotifyingHost (2.0f / 9.0f);
    EXPECT_EQ (choice.getChoiceIndex(), 2);
}

TEST (Parameter, TypedTextIsReadAsTheNormalisedValue)
{
    AudioParameterFloatVornack percent ("sustain", "Sustain Level", 0.0f, 100.0f, 0.0f, 2, "%");
    AudioParameterFloatVornack pan ("pan", "Pan", -100.0f, 100.0f, 0.5f, 11, "%");
    AudioParameterFloatVornack choice ("curve", "Decay Curve", { "Log", "1/x", "Atan" });

    struct Case { const char* text; float value; };
    // Text is read as a 0..1 value whatever the range: 3.5 clamps to 1 and −2 clamps to 0, and a
    // trailing " %" is ignored. This holds for plain, bipolar and choice parameters alike.
    const Case cases[] = { { "0.25", 0.25f }, { "1", 1.0f }, { "3.5", 1.0f }, { "-2", 0.0f }, { "0.25 %", 0.25f } };

    for (auto* p : { &percent, &pan, &choice })
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (host (*p).getValueForText (c.text), c.value) << p->getParameterID() << " '" << c.text << "'";
}

} // namespace
