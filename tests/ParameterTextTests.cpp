#include "AudioParameterFloatVornack.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using juce::AudioParameterFloatVornack;

namespace
{

std::unique_ptr<AudioParameterFloatVornack> makeParameter (int kind, float minimum, float maximum, const char* unit)
{
    return std::make_unique<AudioParameterFloatVornack> ("p", "P", minimum, maximum, 0.0f, kind, unit);
}

std::unique_ptr<AudioParameterFloatVornack> makeCurve()
{
    return std::make_unique<AudioParameterFloatVornack> ("curve", "Decay Curve", std::vector<std::string> { "Log", "1/x", "Atan" });
}

bool isValidUtf8 (const std::string& text)
{
    return juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size());
}

struct TextCase
{
    int kind;
    float minimum, maximum;
    const char* unit;
    float value;
    const char* expected;
};

/** The documented worked values and the edge cases around every threshold. */
const TextCase textCases[] = {
    // Worked values.
    { 5, 0.0f, 1.0f, "dB", 0.5f,  "+0.0 dB" },
    { 5, 0.0f, 1.0f, "dB", 1.0f,  "+18.1 dB" },
    { 5, 0.0f, 1.0f, "dB", 0.25f, "-18.1 dB" },
    { 5, 0.0f, 1.0f, "dB", 0.0f,  "OFF" },
    { 4, 0.0f, 1.0f, "dB", 1.0f,  "+10.0 dB" },
    { 4, 0.0f, 1.0f, "dB", 0.5f,  "-8.1 dB" },
    { 11, -100.0f, 100.0f, "%", 0.5f,  "  0 %" },
    { 11, -100.0f, 100.0f, "%", 0.75f, "+50 %" },
    { 11, -100.0f, 100.0f, "%", 0.0f,  "-100 %" },
    { 11, -1.0f, 1.0f, "%", 0.5f, "  0.0 %" },
    { 11, -1.0f, 1.0f, "%", 0.8f, "+0.6 %" },
    { 7, 0.01f, 100.0f, "ms", 0.5f, "1.00 ms" },
    { 7, 0.01f, 100.0f, "ms", 0.6f, "2.51 ms" },
    { 7, 0.01f, 100.0f, "ms", 1.0f, "100 ms" },
    { 2, 0.0f, 100.0f, "%", 0.555f, "56 %" },
    { 2, -7.0f, 3.0f, "%", 0.555f, "56 %" },
    { 6, 20.0f, 20000.0f, "Hz", 0.5f, "632 Hz" },
    { 6, 20.0f, 20000.0f, "Hz", 0.9f, "10.0 kHz" },
    { 6, 20.0f, 20000.0f, "Hz", 1.0f, "20 kHz" },
    { 6, 0.01f, 100.0f, "Hz", 0.0f, "1 minute" },
    { 6, 0.01f, 100.0f, "Hz", 0.1f, "39 sec" },
    { 13, 1.0f, 7200.0f, "s", 0.5f,  "1 minute" },
    { 13, 1.0f, 7200.0f, "s", 0.75f, "13 minutes" },
    { 12, 1.0f, 20.0f, ":1", 0.0f,  "1.0:1" },
    { 12, 1.0f, 20.0f, ":1", 0.25f, "1.9:1" },
    { 12, 1.0f, 20.0f, ":1", 1.0f,  "20:1" },
    { 9, 0.0f, 1.0f, "oct", 0.5f, "1.3 oct" },
    { 9, -3.0f, 9.0f, "oct", 1.0f, "5.0 oct" },
    { 8, 0.0f, 1.0f, "", 0.5f, "+7.5 " },
    { 3, -60.0f, 0.0f, "dB", 0.5f, "-52.5 dB" },
    { 0, -1.0f, 1.0f, "", 0.5f, "+0.00 " },
    { 0, 0.0f, 50.0f, "ms", 0.3f, "15 ms" },
    { 1, 0.0f, 1.0f, "", 0.5f, "0.5 " },

    // "OFF" at and below 0 for the cubic kinds, and for a value that is not a number.
    { 3, -60.0f, 0.0f, "dB", -0.5f, "OFF" },
    { 4, 0.0f, 1.0f, "dB", -1.0f, "OFF" },
    { 5, 0.0f, 1.0f, "dB", std::nanf (""), "OFF" },
    { 3, -60.0f, 0.0f, "dB", 1.0f, "+0.0 dB" },

    // Kind 6: 0.3 shows a number, just below it a period; 1000 is the last plain
    // number; 19000 the last thousands with a decimal.
    { 6, 0.29999f, 0.29999f, "Hz", 0.5f, "3 sec" },
    { 6, 2.5f, 2.5f, "Hz", 0.5f, "2.50 Hz" },
    { 6, 3.5f, 3.5f, "Hz", 0.5f, "3.5 Hz" },
    { 6, 25.0f, 25.0f, "Hz", 0.5f, "25.0 Hz" },
    { 6, 31.0f, 31.0f, "Hz", 0.5f, "31 Hz" },
    { 6, 1000.5f, 1000.5f, "Hz", 0.5f, "1.0 kHz" },
    { 6, 19001.0f, 19001.0f, "Hz", 0.5f, "19 kHz" },
    { 6, 0.001f, 0.001f, "Hz", 0.5f, "16 minutes" },
    { 6, 0.0f, 20000.0f, "Hz", 0.5f, "0 Hz" },
    { 6, -1.0f, 20000.0f, "Hz", 0.5f, "0 Hz" },

    // Kind 7: a minimum of 0 or below leaves no logarithmic value.
    { 7, 0.0f, 100.0f, "ms", 0.5f, "0 ms" },
    { 7, 20.0f, 20.0f, "ms", 0.5f, "20.0 ms" },

    // Kind 11: a range of exactly 11 takes whole numbers, just under it one decimal.
    { 11, -5.5f, 5.5f, "%", 0.75f, "+3 %" },
    { 11, -5.5f, 5.5f, "%", 0.5f, "  0 %" },
    { 11, -5.5f, 5.5f, "%", 0.46f, "  0 %" },
    { 11, -5.5f, 5.4999f, "%", 0.75f, "+2.7 %" },
    { 11, -5.5f, 5.4999f, "%", 0.5f, "  0.0 %" },
    { 11, -1.0f, 1.0f, "%", 0.4f, "-0.2 %" },
    { 11, -1.0f, 1.0f, "%", 0.48f, "  0.0 %" },

    // Kind 12 with an end of 0.
    { 12, 0.0f, 20.0f, ":1", 1.0f, "20:1" },
    { 12, 0.0f, 0.0f, ":1", 0.5f, "0.0:1" },

    // Kind 13: nothing positive shows 0 with the unit.
    { 13, 0.0f, 7200.0f, "s", 0.5f, "0 s" },
    { 13, 1.0f, 7200.0f, "s", 0.0f, "1 sec" },

    // Linear rule: 0..1 exactly always shows one decimal of the clamped value,
    // for kind 1 too; otherwise decimals by the upper end, signed below 0.
    { 0, 0.0f, 1.0f, "", 1.5f, "1.0 " },
    { 0, 0.0f, 1.0f, "", -0.5f, "0.0 " },
    { 1, 0.0f, 1.0f, "", 0.3f, "0.3 " },
    { 14, 0.0f, 2.0f, "ms", 0.5f, "1.00 ms" },
    { -3, -1.0f, 1.0f, "ms", 0.75f, "+0.50 ms" },
    { 1, 0.0f, 2.0f, "", 0.5f, "1 " },
    { 1, -2.0f, 2.0f, "", 0.75f, "+1 " },
    { 0, 0.0f, 3.0f, "", 0.5f, "1.5 " },
    { 0, -10.0f, 10.0f, "", 0.75f, "+5.0 " },
    { 99, -100.0f, 100.0f, "", 0.25f, "-50 " },
    { 0, 0.0f, 30.0f, "", 0.5f, "15 " },
    { 0, 0.0f, 29.0f, "", 0.5f, "14.5 " },
    { 0, 0.0f, 2.5f, "", 0.5f, "1.25 " },
    { 0, 0.0f, 2.9f, "", 0.5f, "1.5 " }, // 2.9 as a float lies above 2.9
};

TEST (ParameterText, WorkedValuesAndThresholds)
{
    for (const auto& c : textCases)
    {
        const auto p = makeParameter (c.kind, c.minimum, c.maximum, c.unit);
        EXPECT_EQ (p->valueToText (c.value), c.expected)
            << "kind " << c.kind << " range " << c.minimum << ".." << c.maximum << " value " << c.value;
    }

    // Kind 6 around 0.3, 1000 and 19000. The logarithmic mapping reaches only
    // some floats, so each threshold is taken between the nearest quantities that
    // it reaches on either side, and at the threshold itself where it reaches it.
    struct Threshold { float q; const char* below; const char* at; const char* above; };
    const Threshold thresholds[] = {
        { 0.3f,     "3 sec",    "0.30 Hz",  "0.30 Hz" },
        { 1000.0f,  "1000 Hz",  "1000 Hz",  "1.0 kHz" },
        { 19000.0f, "19.0 kHz", "19.0 kHz", "19 kHz" },
    };

    for (const auto& t : thresholds)
    {
        float endBelow = 0.0f, endAbove = 0.0f, quantityBelow = 0.0f, quantityAbove = INFINITY;
        auto end = t.q;

        for (int i = 0; i < 64; ++i)
            end = std::nextafter (end, 0.0f);

        for (int i = 0; i < 128; ++i, end = std::nextafter (end, INFINITY))
        {
            const auto q = std::exp (std::log (end));

            if (q < t.q && q > quantityBelow) { quantityBelow = q; endBelow = end; }
            if (q > t.q && q < quantityAbove) { quantityAbove = q; endAbove = end; }

            if (q == t.q)
                EXPECT_EQ (makeParameter (6, end, end, "Hz")->valueToText (0.5f), t.at) << t.q;
        }

        ASSERT_LT (std::abs (quantityBelow - t.q), t.q * 1.0e-5f) << t.q;
        ASSERT_LT (std::abs (quantityAbove - t.q), t.q * 1.0e-5f) << t.q;
        EXPECT_EQ (makeParameter (6, endBelow, endBelow, "Hz")->valueToText (0.5f), t.below) << t.q << " from " << quantityBelow;
        EXPECT_EQ (makeParameter (6, endAbove, endAbove, "Hz")->valueToText (0.5f), t.above) << t.q << " from " << quantityAbove;
    }
}

TEST (ParameterText, ChoiceNames)
{
    const auto curve = makeCurve();

    struct Case { float value; const char* expected; };
    const Case cases[] = {
        { 0.0f, "Log" }, { 1.0f / 9.0f, "1/x" }, { 2.0f / 9.0f, "Atan" },
        { 0.5f, "" }, { 1.0f, "" }, { -0.1f, "" }, { 0.05f, "Log" }, { 0.17f, "Atan" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (curve->valueToText (c.value), c.expected) << c.value;

    // With one position or none, every value shows the first name.
    for (int steps : { 1, 0, -4 })
    {
        curve->stepCount = steps;

        for (float value : { 0.0f, 0.5f, 1.0f, -3.0f })
            EXPECT_EQ (curve->valueToText (value), "Log") << steps << " steps at " << value;
    }

    AudioParameterFloatVornack unnamed ("c", "C", std::vector<std::string> {});
    EXPECT_EQ (unnamed.valueToText (0.0f), "Modes not set!");

    const auto plainKind10 = makeParameter (10, 0.0f, 1.0f, "ms");
    EXPECT_EQ (plainKind10->valueToText (0.7f), "Modes not set!");
}

TEST (ParameterText, FormatDuration)
{
    const auto p = makeParameter (13, 1.0f, 7200.0f, "");

    struct Case { double seconds; const char* expected; };
    const Case cases[] = {
        { 0.25, "250 ms" },
        { 1.5, "1 sec" },
        { 90.0, "1 minute" },
        { 7200.0, "2 hours" },
        { 40.0 * 86400.0, "1 month" },
        { 2.5 * 365.0 * 86400.0, "2 years" },
        { 1.0, "1 sec" },
        { 60.0, "1 minute" },
        { 3600.0, "1 hour" },
        { 5400.0, "1 hour" },
        { 86400.0, "1 day" },
        { 2.0 * 86400.0, "2 days" },
        { 2.0, "2 sec" },
        { 0.001, "1 ms" },
        { 0.002, "2 ms" },
        { 0.000002, "2 micros" },
        { 0.0000015, "1 micros" },
        { 365.0 * 86400.0, "1 year" },
        { 1.0e30, "31709791983764588462080 years" },
        { 0.0000005, "0 micros" },
        { 0.0, "0 micros" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p->formatDuration (c.seconds), c.expected) << c.seconds;
}

TEST (ParameterText, UnitAndTextLimitsNeverSplitACharacter)
{
    // 19 bytes of unit at most: a longer unit is cut, and a two-byte character
    // that would straddle the limit is left out whole.
    struct UnitCase { const char* unit; const char* shownUnit; };
    const UnitCase unitCases[] = {
        { "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrs" },
        { "abcdefghijklmnopqr\xc3\xa9xyz", "abcdefghijklmnopqr" },
        { "abcdefghijklmnopq\xc3\xa9xyz", "abcdefghijklmnopq\xc3\xa9" },
        { "abcdefghijklmnop\xe2\x82\xac\xe2\x82\xac", "abcdefghijklmnop\xe2\x82\xac" },
        { "abcdefghijklmnopq\xe2\x82\xac", "abcdefghijklmnopq" },
        { "abcdefghijklmno\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xb9", "abcdefghijklmno\xf0\x9f\x8e\xb9" },
    };

    for (const auto& c : unitCases)
    {
        const auto p = makeParameter (2, 0.0f, 1.0f, c.unit);
        const auto text = p->valueToText (0.5f);
        EXPECT_EQ (text, std::string ("50 ") + c.shownUnit) << c.unit;
        EXPECT_TRUE (isValidUtf8 (text));
    }

    // 49 bytes of text at most, cut at the last whole character.
    const std::string longName (60, 'n');
    const std::string nameBeforeEuro (48, 'm');
    AudioParameterFloatVornack named ("c", "C", std::vector<std::string> { longName, nameBeforeEuro + "\xe2\x82\xac", std::string (46, 'k') + "\xe2\x82\xac" });
    EXPECT_EQ (named.valueToText (0.0f), std::string (49, 'n'));
    EXPECT_EQ (named.valueToText (1.0f / 9.0f), nameBeforeEuro);
    EXPECT_EQ (named.valueToText (2.0f / 9.0f), std::string (46, 'k') + "\xe2\x82\xac");

    // A number so long that number and unit overflow the text.
    const auto huge = makeParameter (0, 0.0f, 1.0e30f, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    char full[200];
    std::snprintf (full, sizeof (full), "%.0f %s", (double) 1.0e30f, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    const auto text = huge->valueToText (1.0f);
    EXPECT_LE (text.size(), 49u);
    EXPECT_GE (text.size(), 48u);
    EXPECT_EQ (std::string (full).substr (0, text.size()), text);
    EXPECT_TRUE (isValidUtf8 (text));

    // Every kind keeps to the limits with the longest unit, whatever the value.
    for (int kind = -1; kind <= 15; ++kind)
    {
        const auto p = makeParameter (kind, -3.0e38f, 3.0e38f, "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");

        for (float value : { -1.0e30f, -1.0f, 0.0f, 0.3f, 1.0f, 2.0f, 1.0e30f, std::nanf (""), INFINITY, -INFINITY })
        {
            const auto shown = p->valueToText (value);
            EXPECT_LE (shown.size(), 49u) << kind << " " << value;
            EXPECT_TRUE (isValidUtf8 (shown)) << kind << " " << value;
        }
    }
}

TEST (ParameterText, HostTextIsTheDisplayTextOfEveryInstrumentParameter)
{
    VornackKestrophonicAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 14);

    const float values[] = { 0.0f, 0.001f, 1.0f / 9.0f, 0.15f, 0.25f, 0.37f, 0.5f, 0.6f, 0.999f, 1.0f };

    for (int i = 0; i < 13; ++i)
    {
        auto* own = dynamic_cast<AudioParameterFloatVornack*> (parameters[i]);
        ASSERT_NE (own, nullptr) << i;
        const juce::AudioProcessorParameter& host = *parameters[i];

        // The text of the current value, which is the default.
        EXPECT_EQ (host.getCurrentValueAsText(), juce::String::fromUTF8 (own->valueToText (host.getValue()).c_str()));

        for (float value : values)
        {
            const auto expected = juce::String::fromUTF8 (own->valueToText (value).c_str());
            EXPECT_FALSE (expected.isEmpty() && own->kind != 10) << i << " " << value;

            // However short a text the host asks for, it gets the whole text.
            for (int length : { 2, 8, 1024 })
                EXPECT_EQ (host.getText (value, length), expected) << host.getName (100) << " " << value << " " << length;
        }
    }

    // What a host shows for the defaults.
    struct Shown { int index; const char* text; };
    const Shown defaults[] = {
        { 0, "+0.0 dB" }, { 1, "  0 %" }, { 4, "0 %" }, { 6, "Log" },
        { 8, "25 %" }, { 10, "35 %" }, { 12, "100 %" },
    };

    for (const auto& d : defaults)
        EXPECT_EQ (parameters[d.index]->getCurrentValueAsText(), juce::String::fromUTF8 (d.text)) << d.index;

    // "Milliseconds" is the framework's switch, with its own texts.
    const juce::AudioProcessorParameter& msec = *parameters[13];
    EXPECT_EQ (msec.getText (0.0f, 100), "Off");
    EXPECT_EQ (msec.getText (1.0f, 100), "On");
}

} // namespace
