/*
 * Runs the envelope one sample at a time. setParameters stores the settings and rebuilds the three
 * per-sample rates for the current curveType and sampleRate. noteOn and noteOff choose the stage,
 * and getNextSample steps the double-precision level and maps it through getOutputForLevel. A rate
 * of -1 marks a stage of no length, which noteOn, setParameters and the end of the attack skip.
 */
#include "ADSRLog.h"

#include "ArcTangent.h"

#include <algorithm>
#include <cmath>

ADSRLog::ADSRLog()
{
    recalculateRates();
}

void ADSRLog::setParameters (const juce::ADSR::Parameters& newParameters)
{
    parameters = newParameters;
    sustainLevel = newParameters.sustain;
    recalculateRates();

    // A stage whose new rate is -1 would never move the level, so it is left at once: an attack
    // goes on, a decay holds, a release ends.
    switch (state)
    {
        case State::attack:
            if (! (attackRate > 0.0f))
                state = decayRate > 0.0f ? State::decay : State::sustain;
            break;

        case State::decay:
            if (! (decayRate > 0.0f))
                state = State::sustain;
            break;

        case State::release:
            if (! (releaseRate > 0.0f))
                reset();
            break;

        case State::idle:
        case State::sustain:
            break;
    }
}

void ADSRLog::recalculateRates() noexcept
{
    // The cubes are single-precision products; the product with the sample rate,
    // the division and the subtraction from 1 are double, rounded back to float.
    const auto a = parameters.attack;
    const auto d = parameters.decay;
    const auto r = parameters.release;

    // Example: attack 0.1 at 96000 Hz gives 3 / (0.001 * 96000) = 0.03125, so the ramp from 0
    // reaches 1 after 32 samples.
    attackRate = a > 0.0f ? (float) (3.0 / ((double) (a * a * a) * sampleRate)) : -1.0f;

    if (isLogCurve())
    {
        // A factor just below 1: decay 1 at 96000 Hz multiplies the level by 1 - 1/96000 on each
        // sample.
        decayRate   = d > 0.0f ? (float) (1.0 - 1.0 / ((double) d * sampleRate)) : -1.0f;
        releaseRate = r > 0.0f ? (float) (1.0 - 1.0 / ((double) r * sampleRate)) : -1.0f;
        return;
    }

    const auto step = [this] (float setting, float constant) -> float
    {
        if (! (setting > 0.0f))
            return -1.0f;

        // Example: decay 0.9 gives t = 1, so the "Atan" step is 0.3 * 0.04 / 96000 = 1.25e-7 per
        // sample, and the "1/x" step uses 0.004 without the 0.3.
        const auto t = setting + 0.1f;
        return (float) ((double) constant / ((double) (t * t * t) * sampleRate));
    };

    if (isInverseCurve())
    {
        decayRate   = step (d, 0.004f);
        releaseRate = step (r, 0.004f);
    }
    else
    {
        decayRate   = 0.3f * step (d, 0.04f);
        releaseRate = 0.3f * step (r, 0.04f);
    }
}

float ADSRLog::getOutputForLevel (float internalLevel) const noexcept
{
    if (isLogCurve())
        return internalLevel;

    if (isInverseCurve())
    {
        // Level 1 gives x = 1 and output 0.99, level 0.5 gives x = 50.5 and about 0.0098, and
        // level 0 gives x = 100 and output 0.
        const auto x = (1.0f - internalLevel) * 99.0f + 1.0f;
        return x > 0.0f ? 1.0f / x - 0.01f : 0.0f;
    }

    if (internalLevel >= 1.0f)
        return 1.0f;

    if (! (internalLevel > 0.0f))
        return 0.0f;

    const auto distance = 1.0f - internalLevel;
    // Level 0.5: distance 0.5, the arc tangent of 7.854 is about 1.4442, times 0.66347 is about
    // 0.958, so the output is about 0.042.
    return (float) (1.0 - ArcTangent::compute (15.707963268 * (double) distance) * 0.66347);
}

void ADSRLog::endDecay() noexcept
{
    level = sustainLevel;
    state = State::sustain;
}

float ADSRLog::getNextSample() noexcept
{
    switch (state)
    {
        case State::idle:
            return 0.0f;

        case State::attack:
            level += attackRate;

            if (level >= 1.0)
            {
                // The overshoot is dropped, so the decay starts from exactly 1.
                level = 1.0;
                state = decayRate > 0.0f ? State::decay : State::sustain;
            }
            break;

        case State::decay:
            level = isLogCurve() ? level * decayRate : level - decayRate;

            if (level < smallestLevel)
                level = 0.0;

            if (! (level > sustainLevel))
                endDecay();
            break;

        case State::sustain:
            level = sustainLevel;
            break;

        case State::release:
            level = isLogCurve() ? level * releaseRate : level - releaseRate;

            if (level < smallestLevel)
                level = 0.0;

            if (! (level > 0.0))
                reset();
            break;
    }

    return getOutputForLevel ((float) level);
}

void ADSRLog::noteOn() noexcept
{
    if (attackRate > 0.0f)
    {
        state = State::attack;
    }
    else if (decayRate > 0.0f)
    {
        // With no attack the decay starts from full level; with neither, the sustain branch sets
        // the level from the next sample on.
        level = 1.0;
        state = State::decay;
    }
    else
    {
        state = State::sustain;
    }
}

void ADSRLog::noteOff() noexcept
{
    if (state == State::idle)
        return;

    // The release starts from whatever level the current stage has reached.
    if (parameters.release > 0.0f)
        state = State::release;
    else
        reset();
}

void ADSRLog::reset() noexcept
{
    level = 0.0;
    state = State::idle;
}
