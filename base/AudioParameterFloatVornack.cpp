/*
 * Presents the host a float parameter whose range is always 0..1, while the object keeps its own
 * real minimum and maximum, display kind, step count, choice names and unit text. The host asks
 * for text through a callback that calls valueToText. valueToText picks a formula by kind, turns
 * the 0..1 value into a display number and prints it with formatDisplayText into a fixed buffer,
 * which trims any UTF-8 character the cut splits. Kinds 6 and 13 print times through
 * formatDuration.
 */
#include "AudioParameterFloatVornack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace juce
{

namespace
{
    /** The host's text of the parameter is its own display text of the 0..1
        value; the length the host asks for is not applied. */
    AudioParameterFloatAttributes makeAttributes (const AudioParameterFloatVornack* parameter)
    {
        // The lambda keeps the object's pointer and reads kind, range and unit only when the host
        // asks, so it shows what the fields hold at that time, not at construction.
        return AudioParameterFloatAttributes().withStringFromValueFunction (
            [parameter] (float value, int /*maximumStringLength*/)
            {
                return String::fromUTF8 (parameter->valueToText (value).c_str());
            });
    }

    // Minimum 0, maximum 1, interval 0, skew 1: the range the host sees is a plain linear 0..1,
    // and the real range lives only in minimum and maximum.
    const NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.0f, 1.0f, false };

    // Kinds without a case here get an empty unit. The choice constructor sets no unit at all.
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

    // Display texts are built in fixed buffers: a unit text takes at most 19 bytes
    // and a finished text at most 49.
    constexpr size_t unitTextSize = 20;
    constexpr size_t displayTextSize = 50;

    /** The length of the first `length` bytes of a UTF-8 text without a multi-byte
        sequence that the cut left incomplete at the end. */
    size_t lengthWithoutBrokenSequence (const char* text, size_t length)
    {
        // Walks back over at most four continuation bytes (10xxxxxx). Example: "ab" then E2 82,
        // cut at 4: start stops at 3, lead E2 expects 3 bytes, only 2 remain, so 2 is returned.
        auto start = length;

        while (start > 0 && length - start < 4 && (static_cast<unsigned char> (text[start - 1]) & 0xc0) == 0x80)
            --start;

        // Nothing but continuation bytes back to the start: there is no lead byte to judge, so the
        // length stays.
        if (start == 0)
            return length;

        const auto lead = static_cast<unsigned char> (text[start - 1]);
        const size_t expected = (lead & 0xe0) == 0xc0 ? 2
                              : (lead & 0xf0) == 0xe0 ? 3
                              : (lead & 0xf8) == 0xf0 ? 4
                              : 1;

        return length - (start - 1) < expected ? start - 1 : length;
    }

    /** printf into the display text buffer; a text that does not fit is cut at the
        last whole character. */
    template <typename... Args>
    std::string formatDisplayText (const char* format, Args... args)
    {
        char buffer[displayTextSize] = {};
        // snprintf returns the length the whole text would need, and a negative number on an
        // encoding error, which gives an empty text.
        const auto written = std::snprintf (buffer, sizeof (buffer), format, args...);

        if (written < 0)
            return {};

        if (static_cast<size_t> (written) < sizeof (buffer))
            return std::string (buffer, static_cast<size_t> (written));

        // Cut: snprintf filled 49 bytes and a terminator, so any character that the last bytes
        // split is dropped.
        return std::string (buffer, lengthWithoutBrokenSequence (buffer, sizeof (buffer) - 1));
    }

    struct DurationUnit
    {
        double seconds;
        const char* one;
        const char* many;
    };

    // Largest unit first, so formatDuration stops at the largest unit that fits. A month counts as
    // 30 days and a year as 365 days.
    const DurationUnit durationUnits[] = {
        { 31536000.0, " year",   " years" },
        { 2592000.0,  " month",  " months" },
        { 86400.0,    " day",    " days" },
        { 3600.0,     " hour",   " hours" },
        { 60.0,       " minute", " minutes" },
        { 1.0,        " sec",    " sec" },
        { 0.001,      " ms",     " ms" },
        { 0.000001,   " micros", " micros" },
    };
}

AudioParameterFloatVornack::AudioParameterFloatVornack (String parameterID, String name,
                                                        float minimumToUse, float maximumToUse,
                                                        float defaultToUse, int kindToUse,
                                                        std::string unit)
    : AudioParameterFloat (ParameterID (parameterID, 0), name, unitRange, defaultToUse, makeAttributes (this))
{
    // The base class was given unitRange and defaultToUse as a 0..1 value; the real range is only
    // stored here, after it.
    kind = kindToUse;
    minimum = minimumToUse;
    maximum = maximumToUse;
    stepCount = 0;

    // An empty unit takes the kind's default and does not go through setUnitLabel.
    if (unit.length() > 0)
        setUnitLabel (unit);
    else
        unitLabel = String::fromUTF8 (defaultUnitForKind (kind).c_str());

    setValueNotifyingHost (defaultToUse);
    defaultValue = defaultToUse;
}

AudioParameterFloatVornack::AudioParameterFloatVornack (String parameterID, String name,
                                                        std::vector<std::string> choiceNames)
    : AudioParameterFloat (ParameterID (parameterID, 0), name, unitRange, 0.0f, makeAttributes (this))
{
    kind = 10;
    minimum = 0.0f;
    maximum = 1.0f;
    // Ten positions whatever the number of names: index = lround(9 * value). With fewer than ten
    // names the upper positions show an empty text.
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
    // Example: value 0.5 gives 4.5, and lround rounds it away from zero to 5. Other kinds give 0.
    // Values outside 0..1 are not clamped.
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

//==============================================================================
std::string AudioParameterFloatVornack::valueToText (float x) const
{
    // The unit text, cut to what its buffer holds without splitting a character.
    char u[unitTextSize] = {};
    {
        const auto* unitBytes = unitLabel.toRawUTF8();
        const auto unitLength = std::strlen (unitBytes);
        // At most 19 bytes are copied into the zeroed 20-byte buffer, so u always ends with a
        // terminator.
        auto kept = std::min (unitLength, sizeof (u) - 1);

        if (kept < unitLength)
            kept = lengthWithoutBrokenSequence (unitBytes, kept);

        std::memcpy (u, unitBytes, kept);
    }

    const double lower = minimum;
    const double upper = maximum;

    // Logarithmic between minimum and maximum, in single precision. A minimum of
    // 0 or below makes it not a number.
    const auto logarithmic = [this, x]
    {
        // Geometric interpolation: minimum 20, maximum 20000 and x 0.5 give sqrt(20 * 20000),
        // about 632.5.
        const auto logMinimum = std::log (minimum);
        const auto logMaximum = std::log (maximum);
        return (double) std::exp (logMinimum + (logMaximum - logMinimum) * x);
    };

    switch (kind)
    {
        case 2:
        {
            const float percent = x * 100.0f;
            // Example: 0.456 gives 45.6, shown as "46 %".
            return formatDisplayText ("%ld %s", std::lround (percent), u);
        }

        case 3:
        {
            // The negated test sends 0, negative values and NaN to "OFF".
            if (! (x > 0.0f))
                return "OFF";

            // Cubic curve: x 0.5 puts the value at 0.125 of the way from lower to upper.
            const double cube = (double) x * (double) x * (double) x;
            return formatDisplayText ("%+.1f %s", lower + (upper - lower) * cube, u);
        }

        case 4:
        case 5:
        {
            if (! (x > 0.0f))
                return "OFF";

            const double cube = (double) x * (double) x * (double) x;
            // At x 1 the text is 20 log10 of the scale: +10.0 dB for kind 4, +18.1 dB for kind 5.
            // Kind 5 at x 0.5: 0.125 * 8 = 1, so +0.0 dB.
            const double scale = kind == 4 ? 3.162278 : 8.0;
            return formatDisplayText ("%+.1f %s", 20.0 * std::log10 (cube * scale), u);
        }

        case 6:
        {
            const auto q = logarithmic();

            if (q == 0.0 || std::isnan (q))
                return formatDisplayText ("0 %s", u);

            // Below 0.3 Hz the period is shown: 0.1 Hz gives "10 sec".
            if (q < 0.3)
                return formatDisplayText ("%s", formatDuration (1.0 / q).c_str());

            if (q < 3.0)    return formatDisplayText ("%.2f %s", q, u);
            if (q < 30.0)   return formatDisplayText ("%.1f %s", q, u);
            if (q <= 1000.0) return formatDisplayText ("%.0f %s", q, u);

            const auto thousands = q * 0.001;

            // From 19 kHz up the kHz value has no decimal: 20000 gives "20 kHz" and 1500 gives
            // "1.5 kHz".
            if (q > 19000.0)
                return formatDisplayText ("%.0f k%s", thousands, u);

            return formatDisplayText ("%.1f k%s", thousands, u);
        }

        case 7:
        {
            const auto q = logarithmic();

            if (q == 0.0 || std::isnan (q))
                return formatDisplayText ("0 %s", u);

            if (q < 3.0)  return formatDisplayText ("%.2f %s", q, u);
            if (q < 30.0) return formatDisplayText ("%.1f %s", q, u);

            return formatDisplayText ("%.0f %s", q, u);
        }

        case 8:
        {
            // Linear 0..15 with a sign: 0.5 gives "+7.5".
            const float q = x * 15.0f;
            return formatDisplayText ("%+.01f %s", (double) q, u);
        }

        case 9:
        {
            const float square = x * x;
            // 0.1 + 4.9x²: x 0.5 gives 1.325, shown as "1.3 oct".
            return formatDisplayText ("%.01f %s", 0.1 + 4.9 * (double) square, u);
        }

        case 10:
        {
            long index = 0;

            if (stepCount > 1)
                index = std::lround ((float) (stepCount - 1) * x);

            const auto names = getChoices();

            // An empty list shows the fixed message. An index outside the list, for a value
            // outside 0..1, shows an empty text.
            if (names.empty())
                return "Modes not set!";

            if (index >= 0 && index < (long) names.size())
                return formatDisplayText ("%s", names[(size_t) index].c_str());

            return {};
        }

        case 11:
        {
            const float v = minimum + (maximum - minimum) * x;

            // A span of 11 or more shows whole signed numbers. Zero is printed without a sign,
            // padded with spaces.
            if (upper - lower >= 11.0)
            {
                const auto whole = std::lround (v);

                if (whole == 0)
                    return formatDisplayText ("  0 %s", u);

                return formatDisplayText ("%+ld %s", whole, u);
            }

            // Values under 0.1 in size print as "  0.0", so no "+0.0" or "-0.0" appears.
            if (std::abs ((double) v) >= 0.1)
                return formatDisplayText ("%+.1f %s", (double) v, u);

            return formatDisplayText ("  0.0 %s", u);
        }

        case 12:
        {
            const double a = minimum != 0.0f ? 1.0 / lower : 0.0;
            const double b = maximum != 0.0f ? 1.0 / upper : 0.0;
            const float root = std::sqrt (x);
            // Reciprocals interpolated by the square root of x: minimum 1, maximum 20, x 0.25
            // gives d = 1 + 0.5 * (0.05 - 1) = 0.525, so "1.9:1". A zero end adds a zero
            // reciprocal.
            const double d = a + (double) root * (b - a);
            const double q = d == 0.0 ? 0.0 : 1.0 / d;

            if (q >= 10.0)
                return formatDisplayText ("%.0f%s", q, u);

            return formatDisplayText ("%.1f%s", q, u);
        }

        case 13:
        {
            const auto q = logarithmic();

            // The logarithmic value is taken as seconds. NaN and 0 fail the test and show "0".
            if (q > 0.0)
                return formatDisplayText ("%s", formatDuration (q).c_str());

            return formatDisplayText ("0 %s", u);
        }

        default:
            break;
    }

    // Every other kind: linear between minimum and maximum.
    if (minimum == 0.0f && maximum == 1.0f)
        return formatDisplayText ("%.01f %s", (double) getNormalisableRange().convertFrom0to1 (x), u);

    const float q = minimum + (maximum - minimum) * x;
    const bool isSigned = minimum < 0.0f;

    // The digits follow the span: kind 1, or an upper end above 29, gives whole numbers; above 2.9
    // one decimal; otherwise two. A negative minimum adds a sign: -12..12 at 0.75 gives "+6.0".
    if (kind == 1 || upper > 29.0)
        return formatDisplayText (isSigned ? "%+.0f %s" : "%.0f %s", (double) q, u);

    if (upper > 2.9)
        return formatDisplayText (isSigned ? "%+.01f %s" : "%.01f %s", (double) q, u);

    return formatDisplayText (isSigned ? "%+.02f %s" : "%.02f %s", (double) q, u);
}

std::string AudioParameterFloatVornack::formatDuration (double seconds) const
{
    // Only the first unit with a nonzero count is returned. The rest is dropped: 5400 seconds
    // gives 1 hour, and the 1800 seconds left over are not shown.
    auto remaining = seconds;

    for (const auto& unit : durationUnits)
    {
        auto count = remaining / unit.seconds;

        // A count too large for a 64-bit integer is used as it is.
        const bool fitsInteger = std::abs (count) < 9.2e18;

        // Above 2^53 every double is already a whole number, so skipping floor loses nothing.
        if (fitsInteger)
            count = std::floor (count);

        remaining -= count * unit.seconds;

        if (count == 0.0)
            continue;

        const auto* unitName = count == 1.0 ? unit.one : unit.many;

        if (fitsInteger)
            return std::to_string ((long long) count) + unitName;

        // The first call only measures the digits. The second writes size + 1 bytes, so its
        // terminator lands in the string's own terminator slot.
        const auto digits = std::snprintf (nullptr, 0, "%.0f", count);
        std::string number ((size_t) std::max (digits, 0), '\0');
        std::snprintf (number.data(), number.size() + 1, "%.0f", count);
        return number + unitName;
    }

    // Under a microsecond no unit fits even once.
    return "0 micros";
}

} // namespace juce
