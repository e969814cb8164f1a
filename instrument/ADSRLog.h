#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The envelope of one voice: attack, decay, sustain and release, with the
    decay and release following one of three curves.

    - 0 "Log": decay and release multiply the level by a per-sample factor, so
      their settings act as time constants; the output is the level itself.
    - 1 "1/x": the level moves by a fixed step, and the output is
      1/x - 0.01 with x = (1 - level) * 99 + 1.
    - 2 "Atan": the level moves by a fixed step, and the output follows an
      arc tangent of (1 - level).

    Any other curve type (the "curve" parameter reaches 9) is run as "Atan"
    throughout: its rates, its level step and its output.

    The attack is always a linear ramp of the level lasting attack^3 / 3
    seconds. A plain value class for the audio thread: no allocation, no locks.

    The level is kept in double precision and rounded to single precision only
    where it becomes the output. The rates are single-precision values, and a
    fixed step of "1/x" or "Atan" at a long setting is far below the resolution
    of a single-precision level near 1: such a level would never leave 1, and
    steps just above that would be rounded to whole units. In double precision
    every setting moves the level at its own rate.

    A level that a decay or release step takes below the smallest normal
    single-precision value counts as 0, as a single-precision level flushed to
    zero would: this is how a "Log" decay to a sustain of 0 and a "Log" release
    end, whatever the floating-point mode.

    getNextSample is the plain per-sample form. advance gives the same levels
    for a whole run of samples at once, each stage in a loop of its own.
*/
class ADSRLog
{
public:
    enum class State
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    ADSRLog();

    /** Takes new settings, recomputes the rates at the current curveType and
        sampleRate, and leaves a stage whose rate no longer runs.
    */
    void setParameters (const juce::ADSR::Parameters& newParameters);

    /** Advances by one sample and returns the gain for it. */
    float getNextSample() noexcept;

    /** Starts the envelope; call after setParameters. */
    void noteOn() noexcept;

    /** Starts the release from the current level, or resets when there is no release. */
    void noteOff() noexcept;

    /** Level 0, idle. */
    void reset() noexcept;

    /** Advances by numSamples samples, exactly as that many calls of
        getNextSample would, and writes the level of each sample, rounded to
        single precision (0 while idle). The gain of each sample is
        getOutputForLevel of its level.

        alongside (k) is called once for each sample k, inside the same loop, so
        that other per-sample work can overlap the envelope's (the voice steps
        its read position there).
    */
    template <typename Alongside>
    void advance (float* levels, int numSamples, Alongside&& alongside) noexcept;

    void advance (float* levels, int numSamples) noexcept
    {
        advance (levels, numSamples, [] (int) {});
    }

    /** The output for an internal level under the current curve. */
    float getOutputForLevel (float internalLevel) const noexcept;

    /** A decay or release step that leaves the level below this counts as 0. */
    static constexpr double smallestLevel = 1.17549435082228750797e-38; // FLT_MIN

    //==============================================================================
    // The voice sets curveType and sampleRate directly before setParameters; the
    // other members are the envelope's running state, open for inspection.
    std::int32_t curveType = 0;
    State state = State::idle;
    juce::ADSR::Parameters parameters { 0.1f, 0.1f, 1.0f, 0.1f };
    double sampleRate = 96000.0;
    double level = 0.0;
    float sustainLevel = 1.0f;
    float attackRate = 0.0f;
    float decayRate = 0.0f;
    float releaseRate = 0.0f;

private:
    void recalculateRates() noexcept;
    bool isLogCurve() const noexcept { return curveType == 0; }
    bool isInverseCurve() const noexcept { return curveType == 1; }

    template <typename Alongside>
    int advanceAttack (float* levels, int k, int end, Alongside&) noexcept;
    template <bool multiply, bool aboveSustain, typename Alongside>
    int advanceDecay (float* levels, int k, int end, Alongside&) noexcept;
    template <bool multiply, typename Alongside>
    int advanceRelease (float* levels, int k, int end, Alongside&) noexcept;
    void endDecay() noexcept;
};

//==============================================================================
// The runs below take the same steps as getNextSample, in the same order and
// precision. Inside a stage's loop only the step itself is on the chain from one
// sample to the next; the sample on which the stage may end leaves the loop and
// is finished exactly as getNextSample finishes it. Each returns the sample
// after the last it took.

template <typename Alongside>
int ADSRLog::advanceAttack (float* levels, int k, int end, Alongside& alongside) noexcept
{
    const double rate = attackRate;
    auto l = level;

    for (; k < end; ++k)
    {
        alongside (k);
        l += rate;

        if (l >= 1.0)
        {
            level = 1.0;
            state = decayRate > 0.0f ? State::decay : State::sustain;
            levels[k] = 1.0f;
            return k + 1;
        }

        levels[k] = (float) l;
    }

    level = l;
    return end;
}

// The decay goes on while the step neither flushes the level nor reaches the
// sustain level: while it stays above the sustain level when that is at least
// the smallest level (aboveSustain), else while it stays at least the smallest.
template <bool multiply, bool aboveSustain, typename Alongside>
int ADSRLog::advanceDecay (float* levels, int k, int end, Alongside& alongside) noexcept
{
    const double rate = decayRate;
    const double limit = aboveSustain ? (double) sustainLevel : smallestLevel;
    auto l = level;

    for (; k < end; ++k)
    {
        alongside (k);
        l = multiply ? l * rate : l - rate;

        if (! (aboveSustain ? l > limit : l >= limit))
        {
            level = l < smallestLevel ? 0.0 : l;

            if (! (level > sustainLevel))
                endDecay();

            levels[k] = (float) level;
            return k + 1;
        }

        levels[k] = (float) l;
    }

    level = l;
    return end;
}

template <bool multiply, typename Alongside>
int ADSRLog::advanceRelease (float* levels, int k, int end, Alongside& alongside) noexcept
{
    const double rate = releaseRate;
    auto l = level;

    for (; k < end; ++k)
    {
        alongside (k);
        l = multiply ? l * rate : l - rate;

        if (! (l >= smallestLevel))
        {
            reset(); // flushed or at most 0 (or not a number): the release ends
            levels[k] = 0.0f;
            return k + 1;
        }

        levels[k] = (float) l;
    }

    level = l;
    return end;
}

template <typename Alongside>
void ADSRLog::advance (float* levels, int numSamples, Alongside&& alongside) noexcept
{
    int k = 0;

    while (k < numSamples)
    {
        switch (state)
        {
            case State::idle:
                for (; k < numSamples; ++k)
                {
                    alongside (k);
                    levels[k] = 0.0f;
                }
                return;

            case State::attack:
                k = advanceAttack (levels, k, numSamples, alongside);
                break;

            case State::decay:
            {
                // A sustain level below the smallest level is reached only by a
                // step that flushes. (One that is not a number ends the decay on
                // the first step, here as in getNextSample.)
                const auto aboveSustain = ! ((double) sustainLevel < smallestLevel);

                if (isLogCurve())
                    k = aboveSustain ? advanceDecay<true, true> (levels, k, numSamples, alongside)
                                     : advanceDecay<true, false> (levels, k, numSamples, alongside);
                else
                    k = aboveSustain ? advanceDecay<false, true> (levels, k, numSamples, alongside)
                                     : advanceDecay<false, false> (levels, k, numSamples, alongside);
                break;
            }

            case State::sustain:
                level = sustainLevel;

                for (; k < numSamples; ++k)
                {
                    alongside (k);
                    levels[k] = sustainLevel;
                }
                return;

            case State::release:
                k = isLogCurve() ? advanceRelease<true> (levels, k, numSamples, alongside)
                                 : advanceRelease<false> (levels, k, numSamples, alongside);
                break;
        }
    }
}
