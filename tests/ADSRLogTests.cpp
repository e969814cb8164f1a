#include "ADSRLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

namespace
{

using State = ADSRLog::State;

ADSRLog makeEnvelope (int curve, double rate, juce::ADSR::Parameters p)
{
    ADSRLog env;
    env.curveType = curve;
    env.sampleRate = rate;
    env.setParameters (p);
    return env;
}

/** Runs until the state changes or the limit is reached; returns the samples taken. */
int runWhile (ADSRLog& env, State s, int limit)
{
    int n = 0;

    while (env.state == s && n < limit)
    {
        env.getNextSample();
        ++n;
    }

    return n;
}

} // namespace

TEST (ADSRLog, ConstructedIdleWithDefaultSettings)
{
    ADSRLog env;
    EXPECT_EQ (env.curveType, 0);
    EXPECT_EQ (env.state, State::idle);
    EXPECT_EQ (env.sampleRate, 96000.0);
    EXPECT_EQ (env.level, 0.0f);
    EXPECT_EQ (env.sustainLevel, 1.0f);
    EXPECT_EQ (env.parameters.attack, 0.1f);
    EXPECT_EQ (env.parameters.release, 0.1f);
    EXPECT_GT (env.attackRate, 0.0f);
    EXPECT_NEAR (env.decayRate, 1.0 - 1.0 / 9600.0, 1e-7);
}

TEST (ADSRLog, AttackRampTakesACubeThirdOfASecond)
{
    for (int curve : { 0, 1, 2 })
    {
        auto env = makeEnvelope (curve, 48000.0, { 0.5f, 0.1f, 0.5f, 0.1f });
        EXPECT_FLOAT_EQ (env.attackRate, 0.0005f) << curve;

        env.noteOn();
        ASSERT_EQ (env.state, State::attack);

        EXPECT_EQ (runWhile (env, State::attack, 5000), 2000) << curve; // 0.041666 s
        EXPECT_EQ (env.level, 1.0f);
        EXPECT_EQ (env.state, State::decay);
    }
}

TEST (ADSRLog, LogDecayIsATimeConstant)
{
    auto env = makeEnvelope (0, 48000.0, { 0.0f, 0.1f, 0.0f, 0.1f });
    EXPECT_NEAR (env.decayRate, 0.9997917, 1e-7);
    EXPECT_NEAR (env.releaseRate, 0.9997917, 1e-7);

    env.noteOn(); // no attack: decay from level 1
    ASSERT_EQ (env.state, State::decay);
    ASSERT_EQ (env.level, 1.0f);

    float out = 0.0f;

    for (int i = 0; i < 4800; ++i)
        out = env.getNextSample();

    EXPECT_NEAR (out, 0.368, 0.001);
    EXPECT_EQ (out, (float) env.level); // "Log" returns the level itself
}

TEST (ADSRLog, WorkedRatesAndOutputsPerCurve)
{
    struct Case
    {
        int curve;
        float decayRate;
        float out1, out099, out09, out05, out0;
    };

    const Case cases[] = {
        { 0, 0.99999583f,  1.0f,  0.99f,   0.9f,   0.5f,   0.0f },
        { 1, 3.858025e-7f, 0.99f, 0.4925f, 0.0817f, 0.0098f, 0.0f },
        { 2, 1.1574e-6f,   1.0f,  0.8966f, 0.334f, 0.0418f, 0.0f },
    };

    for (auto& c : cases)
    {
        auto env = makeEnvelope (c.curve, 48000.0, { 0.1f, 0.5f, 1.0f, 0.5f });
        EXPECT_NEAR (env.decayRate, c.decayRate, c.decayRate * 1e-4) << c.curve;
        EXPECT_EQ (env.releaseRate, env.decayRate) << c.curve;

        EXPECT_NEAR (env.getOutputForLevel (1.0f), c.out1, 1e-4) << c.curve;
        EXPECT_NEAR (env.getOutputForLevel (0.99f), c.out099, 1e-4) << c.curve;
        EXPECT_NEAR (env.getOutputForLevel (0.9f), c.out09, 1e-4) << c.curve;
        EXPECT_NEAR (env.getOutputForLevel (0.5f), c.out05, 1e-4) << c.curve;
        EXPECT_EQ (env.getOutputForLevel (0.0f), c.out0) << c.curve;
    }
}

TEST (ADSRLog, SustainLevelAppliesToTheInternalLevel)
{
    // The sustained output is the curve's output of the sustain level.
    const struct { int curve; float expected; } cases[] = { { 0, 0.5f }, { 1, 0.0098f }, { 2, 0.0418f } };

    for (auto& c : cases)
    {
        auto env = makeEnvelope (c.curve, 48000.0, { 0.001f, 0.001f, 0.5f, 0.1f });
        env.noteOn();
        runWhile (env, State::attack, 100);
        runWhile (env, State::decay, 100000);
        ASSERT_EQ (env.state, State::sustain) << c.curve;
        EXPECT_EQ (env.level, 0.5f);

        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR (env.getNextSample(), c.expected, 1e-4) << c.curve;
    }
}

TEST (ADSRLog, LinearStepsUnderInverseAndAtan)
{
    for (int curve : { 1, 2 })
    {
        auto env = makeEnvelope (curve, 1000.0, { 0.0f, 0.01f, 0.0f, 0.5f });
        env.noteOn();
        ASSERT_EQ (env.state, State::decay);

        env.getNextSample();
        EXPECT_EQ (env.level, 1.0 - env.decayRate) << curve;
        env.getNextSample();
        EXPECT_EQ (env.level, (1.0 - env.decayRate) - env.decayRate) << curve;

        // Decay to sustain 0 ends exactly at 0, then the output is 0.
        const auto steps = runWhile (env, State::decay, 10000000);
        EXPECT_NEAR (steps + 2, std::ceil (1.0 / env.decayRate), 1.0) << curve;
        EXPECT_EQ (env.state, State::sustain);
        EXPECT_EQ (env.level, 0.0f);
        EXPECT_EQ (env.getNextSample(), 0.0f);
    }
}

TEST (ADSRLog, ZeroSettingsSkipTheirStages)
{
    for (int curve : { 0, 1, 2 })
    {
        const float minusOne = curve == 2 ? -0.3f : -1.0f;

        auto env = makeEnvelope (curve, 48000.0, { 0.0f, 0.0f, 0.7f, 0.0f });
        EXPECT_EQ (env.attackRate, -1.0f) << curve;
        EXPECT_EQ (env.decayRate, minusOne) << curve;
        EXPECT_EQ (env.releaseRate, minusOne) << curve;

        // Neither attack nor decay: straight to sustain, which sets the level on the next sample.
        env.noteOn();
        EXPECT_EQ (env.state, State::sustain) << curve;
        EXPECT_EQ (env.level, 0.0f) << curve;
        env.getNextSample();
        EXPECT_EQ (env.level, 0.7f) << curve;

        // No release: note-off ends at once.
        env.noteOff();
        EXPECT_EQ (env.state, State::idle) << curve;
        EXPECT_EQ (env.level, 0.0f) << curve;

        // Attack without decay: the attack goes straight to sustain.
        auto attackOnly = makeEnvelope (curve, 48000.0, { 0.01f, 0.0f, 0.7f, 0.1f });
        attackOnly.noteOn();
        ASSERT_EQ (attackOnly.state, State::attack);
        runWhile (attackOnly, State::attack, 1000);
        EXPECT_EQ (attackOnly.state, State::sustain) << curve;
        EXPECT_EQ (attackOnly.level, 1.0f) << curve;
        attackOnly.getNextSample();
        EXPECT_EQ (attackOnly.level, 0.7f) << curve;

        // Decay without attack: the note starts in decay at level 1.
        auto decayOnly = makeEnvelope (curve, 48000.0, { 0.0f, 0.2f, 0.3f, 0.1f });
        decayOnly.noteOn();
        EXPECT_EQ (decayOnly.state, State::decay) << curve;
        EXPECT_EQ (decayOnly.level, 1.0f) << curve;
    }
}

TEST (ADSRLog, IdleIgnoresNoteOffAndReturnsZero)
{
    auto env = makeEnvelope (1, 48000.0, { 0.1f, 0.1f, 1.0f, 0.1f });
    env.noteOff();
    EXPECT_EQ (env.state, State::idle);
    EXPECT_EQ (env.level, 0.0f);
    EXPECT_EQ (env.getNextSample(), 0.0f); // not the "1/x" output of level 0 plus anything
    EXPECT_EQ (env.state, State::idle);
}

TEST (ADSRLog, ReleaseStartsFromTheCurrentLevel)
{
    for (int curve : { 0, 1, 2 })
    {
        auto env = makeEnvelope (curve, 48000.0, { 0.5f, 0.1f, 0.5f, 0.05f });
        env.noteOn();

        for (int i = 0; i < 600; ++i)
            env.getNextSample();

        ASSERT_EQ (env.state, State::attack);
        const auto reached = env.level;
        EXPECT_NEAR (reached, 0.3f, 1e-4);

        env.noteOff();
        EXPECT_EQ (env.state, State::release) << curve;
        EXPECT_EQ (env.level, reached) << curve;

        env.getNextSample();

        const auto expected = curve == 0 ? reached * env.releaseRate : reached - env.releaseRate;
        EXPECT_EQ (env.level, expected) << curve;

        // A second note-off keeps releasing from where the level is.
        const auto now = env.level;
        env.noteOff();
        EXPECT_EQ (env.state, State::release);
        EXPECT_EQ (env.level, now);
    }
}

TEST (ADSRLog, LinearReleaseEndsIdleAtZero)
{
    for (int curve : { 1, 2 })
    {
        auto env = makeEnvelope (curve, 1000.0, { 0.0f, 0.0f, 1.0f, 0.01f });
        env.noteOn();
        env.getNextSample();
        env.noteOff();

        runWhile (env, State::release, 1000000);
        EXPECT_EQ (env.state, State::idle) << curve;
        EXPECT_EQ (env.level, 0.0f) << curve;
    }
}

TEST (ADSRLog, LogStagesEndBelowTheSmallestNormalFloatWhateverTheFloatingPointMode)
{
    // A "Log" release, and a "Log" decay to a sustain of 0, only multiply: they
    // end on the step that takes the level below the smallest normal float, as
    // a single-precision level flushed to zero did, with or without flushing.
    struct Case
    {
        const char* name;
        juce::ADSR::Parameters parameters;
        bool release;
    };

    const Case cases[] = {
        { "release", { 0.0f, 0.0f, 1.0f, 0.001f }, true },
        { "decay to 0", { 0.0f, 0.001f, 0.0f, 0.1f }, false },
    };

    for (auto flush : { false, true })
    {
        for (auto& c : cases)
        {
            std::optional<juce::ScopedNoDenormals> noDenormals;

            if (flush)
                noDenormals.emplace();

            auto env = makeEnvelope (0, 48000.0, c.parameters);
            env.noteOn();

            if (c.release)
            {
                env.getNextSample(); // sustain at 1
                env.noteOff();
            }

            const auto stage = env.state;
            const double rate = c.release ? env.releaseRate : env.decayRate;
            auto expected = env.level;
            int steps = 0;

            while (env.state == stage && steps < 100000)
            {
                const auto before = env.level;
                env.getNextSample();
                expected *= rate;
                ++steps;

                if (env.state == stage)
                {
                    ASSERT_EQ (env.level, expected) << c.name;
                    ASSERT_GE (env.level, (double) FLT_MIN) << c.name;
                }
                else
                {
                    EXPECT_LT (before * rate, (double) FLT_MIN) << c.name;
                }
            }

            // About ln (FLT_MIN) / ln (rate) steps, and never stuck.
            EXPECT_NEAR (steps, std::log ((double) FLT_MIN) / std::log (rate), 1.0) << c.name;
            EXPECT_EQ (env.state, c.release ? State::idle : State::sustain) << c.name << " flush " << flush;
            EXPECT_EQ (env.level, 0.0) << c.name;
        }
    }
}

TEST (ADSRLog, NewParametersMoveOnFromStagesThatNoLongerRun)
{
    const juce::ADSR::Parameters running { 0.5f, 0.5f, 0.5f, 0.5f };

    struct Case
    {
        const char* name;
        State from;
        juce::ADSR::Parameters next;
        State to;
        bool levelZero;
    };

    const Case cases[] = {
        { "attack, no attack, decay",      State::attack,  { 0.0f, 0.5f, 0.5f, 0.5f }, State::decay,   false },
        { "attack, no attack or decay",    State::attack,  { 0.0f, 0.0f, 0.5f, 0.5f }, State::sustain, false },
        { "attack still running",          State::attack,  { 0.2f, 0.0f, 0.5f, 0.5f }, State::attack,  false },
        { "decay, no decay",               State::decay,   { 0.5f, 0.0f, 0.5f, 0.5f }, State::sustain, false },
        { "release, no release",           State::release, { 0.5f, 0.5f, 0.5f, 0.0f }, State::idle,    true },
        { "release still running",         State::release, { 0.5f, 0.5f, 0.5f, 0.2f }, State::release, false },
        { "sustain stays",                 State::sustain, { 0.0f, 0.0f, 0.5f, 0.0f }, State::sustain, false },
    };

    for (int curve : { 0, 1, 2 })
    {
        for (auto& c : cases)
        {
            auto env = makeEnvelope (curve, 48000.0, running);
            env.noteOn();
            env.getNextSample(); // some level in the attack

            if (c.from == State::decay || c.from == State::sustain || c.from == State::release)
                runWhile (env, State::attack, 10000);
            if (c.from == State::sustain || c.from == State::release)
                runWhile (env, State::decay, 100000000);
            if (c.from == State::release)
                env.noteOff();

            ASSERT_EQ (env.state, c.from) << c.name;
            const auto before = env.level;

            env.setParameters (c.next);
            EXPECT_EQ (env.state, c.to) << c.name << " curve " << curve;
            EXPECT_EQ (env.level, c.levelZero ? 0.0f : before) << c.name << " curve " << curve;
        }
    }
}

TEST (ADSRLog, NoteOnRestartsFromAnyStage)
{
    auto env = makeEnvelope (0, 48000.0, { 0.1f, 0.1f, 0.5f, 0.1f });
    env.noteOn();
    runWhile (env, State::attack, 100000);
    runWhile (env, State::decay, 100000);
    env.noteOff();
    ASSERT_EQ (env.state, State::release);

    env.noteOn();
    EXPECT_EQ (env.state, State::attack);

    env.reset();
    EXPECT_EQ (env.state, State::idle);
    EXPECT_EQ (env.level, 0.0f);
}

TEST (ADSRLog, OtherCurveTypesRunAsAtan)
{
    const juce::ADSR::Parameters p { 0.2f, 0.3f, 0.4f, 0.25f };

    auto atan = makeEnvelope (2, 44100.0, p);

    for (int curve : { 3, 5, 9, -1 })
    {
        auto other = makeEnvelope (curve, 44100.0, p);
        EXPECT_EQ (other.attackRate, atan.attackRate) << curve;
        EXPECT_EQ (other.decayRate, atan.decayRate) << curve;
        EXPECT_EQ (other.releaseRate, atan.releaseRate) << curve;

        auto reference = atan;
        reference.noteOn();
        other.noteOn();

        for (int i = 0; i < 20000; ++i)
        {
            if (i == 15000)
            {
                reference.noteOff();
                other.noteOff();
            }

            ASSERT_EQ (other.getNextSample(), reference.getNextSample()) << curve << " sample " << i;
            ASSERT_EQ (other.state, reference.state);
        }
    }
}

TEST (ADSRLog, RatesFollowCurveAndSampleRateOnlyAfterSetParameters)
{
    ADSRLog env;
    env.setParameters ({ 0.5f, 0.5f, 0.5f, 0.5f });
    const auto before = env.decayRate;

    env.curveType = 1;
    env.sampleRate = 48000.0;
    EXPECT_EQ (env.decayRate, before);

    env.setParameters ({ 0.5f, 0.5f, 0.5f, 0.5f });
    EXPECT_NEAR (env.decayRate, 3.858e-7f, 1e-10);
}

TEST (ADSRLog, RatesKeepTheirSinglePrecisionCubes)
{
    // The cubes are taken in single precision before the double division; with
    // all-double arithmetic each of these would come out one or more steps away.
    auto inverse = makeEnvelope (1, 48000.0, { 0.002f, 0.002f, 0.5f, 0.002f });
    EXPECT_EQ (inverse.attackRate, 7812.49854f);
    EXPECT_EQ (inverse.decayRate, 7.85268712e-05f);
    EXPECT_NE (inverse.attackRate, 7812.49902f);
    EXPECT_NE (inverse.decayRate, 7.85268639e-05f);

    auto atan = makeEnvelope (2, 48000.0, { 0.002f, 0.003f, 0.5f, 0.003f });
    EXPECT_EQ (atan.decayRate, 0.000228785429f); // 0.3 applied to the rounded rate
    EXPECT_NE (atan.decayRate, 0.000228785415f);
    EXPECT_EQ (atan.releaseRate, atan.decayRate);
}

TEST (ADSRLog, AttackEndsOnTheSampleThatReachesOne)
{
    // 0.5^3 x 48 = 6 samples per unit: a rate of exactly 0.5.
    auto env = makeEnvelope (2, 48.0, { 0.5f, 0.1f, 0.5f, 0.1f });
    ASSERT_EQ (env.attackRate, 0.5f);
    env.noteOn();

    EXPECT_NEAR (env.getNextSample(), env.getOutputForLevel (0.5f), 1e-7);
    EXPECT_EQ (env.state, State::attack);
    EXPECT_EQ (env.getNextSample(), 1.0f); // "Atan" output of level 1
    EXPECT_EQ (env.state, State::decay);
}

TEST (ADSRLog, NoteOffFollowsTheReleaseSettingNotItsRate)
{
    // 1 - 1 / (0.001 x 500) is negative: the "Log" release does not run, but a
    // positive setting still enters the release, which ends on the next sample.
    auto env = makeEnvelope (0, 500.0, { 0.0f, 0.0f, 0.8f, 0.001f });
    ASSERT_LT (env.releaseRate, 0.0f);
    env.noteOn();
    env.getNextSample();

    env.noteOff();
    EXPECT_EQ (env.state, State::release);
    EXPECT_EQ (env.level, 0.8f);

    EXPECT_EQ (env.getNextSample(), 0.0f);
    EXPECT_EQ (env.state, State::idle);
}

//==============================================================================
namespace
{

/** The decay or release step of a setting as the rate formulas give it:
    "Log" 1 - 1 / (t sr), "1/x" 0.004 / ((t + 0.1)^3 sr), "Atan" 0.3 times
    0.04 / ((t + 0.1)^3 sr), each rounded to single precision (the cube is a
    single-precision product). Worked out here independently of the envelope.
*/
double stepOfSetting (int curve, float t, double sr)
{
    if (curve == 0)
        return (float) (1.0 - 1.0 / ((double) t * sr));

    const auto u = t + 0.1f;
    const auto cube = (double) (u * u * u);

    if (curve == 1)
        return (float) ((double) 0.004f / (cube * sr));

    return 0.3f * (float) ((double) 0.04f / (cube * sr));
}

} // namespace

TEST (ADSRLog, EverySettingMovesTheLevelAtItsOwnRate)
{
    // Samples from note-on (level 1, no attack) to the sustain level, against the
    // rate formula. The settings above about 1.31 s ("1/x") and 1.93 s ("Atan")
    // at 48 kHz step by less than half a unit in the last place of a
    // single-precision 1.0 (a single-precision level never left 1); those just
    // below were rounded to whole units and ran up to 70% fast.
    struct Case
    {
        int curve;
        float setting;
        float sustain;
        double sampleRate;
    };

    const Case cases[] = {
        { 1, 0.001f, 0.5f,  48000.0 }, { 1, 0.1f, 0.5f, 48000.0 },   { 1, 0.5f, 0.9f, 48000.0 },
        { 1, 1.0f,   0.99f, 48000.0 }, { 1, 1.2f, 0.99f, 48000.0 },  { 1, 1.3f, 0.99f, 48000.0 },
        { 1, 1.32f,  0.99f, 48000.0 }, { 1, 2.0f, 0.99f, 48000.0 },  { 1, 3.0f, 0.99f, 48000.0 },
        { 1, 3.0f,   0.999f, 192000.0 }, { 1, 0.7f, 0.99f, 44100.0 },
        { 2, 0.001f, 0.5f,  48000.0 }, { 2, 0.5f, 0.9f, 48000.0 },   { 2, 1.5f, 0.99f, 48000.0 },
        { 2, 1.9f,   0.99f, 48000.0 }, { 2, 1.95f, 0.99f, 48000.0 }, { 2, 3.0f, 0.99f, 48000.0 },
        { 2, 3.0f,   0.999f, 96000.0 },
        { 0, 0.001f, 0.5f,  48000.0 }, { 0, 0.1f, 0.5f, 48000.0 },   { 0, 1.0f, 0.5f, 48000.0 },
        { 0, 3.0f,   0.5f,  48000.0 }, { 0, 3.0f, 0.9f, 192000.0 },
    };

    for (auto& c : cases)
    {
        auto env = makeEnvelope (c.curve, c.sampleRate, { 0.0f, c.setting, c.sustain, c.setting });
        const auto step = stepOfSetting (c.curve, c.setting, c.sampleRate);
        ASSERT_EQ ((double) env.decayRate, step);
        ASSERT_EQ ((double) env.releaseRate, step);

        env.noteOn();
        ASSERT_EQ (env.state, State::decay);
        const auto samples = runWhile (env, State::decay, 100000000);
        ASSERT_EQ (env.state, State::sustain);

        // The first sample whose level is not above the sustain level.
        const auto expected = c.curve == 0 ? std::ceil (std::log ((double) c.sustain) / std::log (step))
                                           : std::ceil ((1.0 - (double) c.sustain) / step);

        EXPECT_NEAR (samples, expected, 1.0)
            << "curve " << c.curve << " setting " << c.setting << " at " << c.sampleRate << " Hz";

        // The release from 1 moves at the same rate: time to the sustain level.
        auto release = makeEnvelope (c.curve, c.sampleRate, { 0.0f, 0.0f, 1.0f, c.setting });
        release.noteOn();
        release.getNextSample();
        release.noteOff();
        int n = 0;

        while (release.level > c.sustain && n < 100000000)
        {
            release.getNextSample();
            ++n;
        }

        EXPECT_NEAR (n, expected, 1.0) << "release, curve " << c.curve << " setting " << c.setting;
    }
}

TEST (ADSRLog, ShortSettingsMoveOnlyByTheRoundingOfASinglePrecisionLevel)
{
    // For short settings, whose steps a single-precision level still resolves,
    // the double-precision level differs from the former single-precision one
    // (the same steps, rounded to single precision after each) by no more than
    // that rounding: at most half a unit in the last place per step taken.
    struct Case
    {
        int curve;
        juce::ADSR::Parameters parameters;
        int noteOffAt;
        double sampleRate;
    };

    const Case cases[] = {
        { 0, { 0.1f, 0.05f, 0.5f, 0.05f },  8000, 48000.0 },
        { 0, { 0.3f, 0.3f, 0.2f, 0.2f },   20000, 48000.0 },
        { 1, { 0.1f, 0.05f, 0.5f, 0.05f },  8000, 48000.0 },
        { 1, { 0.2f, 0.2f, 0.3f, 0.1f },   20000, 44100.0 },
        { 2, { 0.1f, 0.05f, 0.5f, 0.05f },  8000, 48000.0 },
        { 2, { 0.2f, 0.2f, 0.3f, 0.1f },   20000, 96000.0 },
    };

    for (auto& c : cases)
    {
        auto env = makeEnvelope (c.curve, c.sampleRate, c.parameters);
        env.noteOn();

        auto state = env.state;
        auto level = 0.0f;
        double bound = 0.0, largestLevel = 0.0, largestOutput = 0.0;

        for (int k = 0; k < 60000; ++k)
        {
            if (k == c.noteOffAt)
            {
                env.noteOff();
                state = State::release;
            }

            const auto out = env.getNextSample();

            // The former single-precision level, stepped as before.
            switch (state)
            {
                case State::attack:
                    level += env.attackRate;
                    if (level >= 1.0f) { level = 1.0f; state = State::decay; }
                    break;
                case State::decay:
                    level = c.curve == 0 ? level * env.decayRate : level - env.decayRate;
                    if (! (level > env.sustainLevel)) { level = env.sustainLevel; state = State::sustain; }
                    break;
                case State::sustain:
                    level = env.sustainLevel;
                    break;
                case State::release:
                    level = c.curve == 0 ? level * env.releaseRate : level - env.releaseRate;
                    if (! (level > 0.0f)) { level = 0.0f; state = State::idle; }
                    break;
                case State::idle:
                    break;
            }

            bound += 0.5 * (double) (std::nextafter (std::abs (level), 2.0f) - std::abs (level));
            const auto difference = std::abs (env.level - (double) level);
            ASSERT_LE (difference, bound + 1.0e-12) << "curve " << c.curve << " sample " << k;

            largestLevel = std::max (largestLevel, difference);
            const auto before = state == State::idle ? 0.0f : env.getOutputForLevel (level);
            largestOutput = std::max (largestOutput, std::abs ((double) out - (double) before));
        }

        std::cout << "curve " << c.curve << ", settings " << c.parameters.attack << "/" << c.parameters.decay << "/"
                  << c.parameters.sustain << "/" << c.parameters.release << " at " << c.sampleRate
                  << " Hz: largest change of the level " << largestLevel << ", of the output " << largestOutput << "\n";
    }
}

TEST (ADSRLog, RunsGiveTheLevelsOfSingleSteps)
{
    // advance against getNextSample, bit for bit, in runs of many lengths:
    // stage changes inside a run, note-off between runs in every stage, the
    // "Log" level flushed to zero, and settings whose stages do not run.
    struct Case
    {
        const char* name;
        juce::ADSR::Parameters parameters;
        int noteOffAt;
    };

    const Case cases[] = {
        { "all stages in a few runs",  { 0.2f, 0.01f, 0.4f, 0.005f },   900 },
        { "note-off in the attack",    { 0.5f, 0.1f, 0.5f, 0.01f },     700 },
        { "note-off in the decay",     { 0.05f, 0.5f, 0.2f, 0.003f },  1200 },
        { "decay to 0",                { 0.1f, 0.001f, 0.0f, 0.1f },  90000 },
        { "release to flush",          { 0.0f, 0.0f, 1.0f, 0.001f },     10 },
        { "no attack",                 { 0.0f, 0.02f, 0.6f, 0.02f },   2000 },
        { "no stages",                 { 0.0f, 0.0f, 0.7f, 0.0f },        5 },
        { "long settings",             { 1.0f, 3.0f, 0.5f, 3.0f },    30000 },
    };

    const int runLengths[] = { 1, 3, 16, 100, 255, 256, 257, 1024 };

    for (int curve : { 0, 1, 2, 7 })
    {
        for (auto& c : cases)
        {
            for (auto runLength : runLengths)
            {
                auto single = makeEnvelope (curve, 48000.0, c.parameters);
                auto runs = single;
                single.noteOn();
                runs.noteOn();

                std::vector<float> levels ((size_t) runLength);

                for (int k = 0; k < 12000;)
                {
                    if (k <= c.noteOffAt && c.noteOffAt < k + runLength)
                    {
                        // Note-off at its own sample: the runs break there.
                        const auto before = c.noteOffAt - k;
                        runs.advance (levels.data(), before);

                        for (int j = 0; j < before; ++j)
                            ASSERT_EQ (runs.getOutputForLevel (levels[(size_t) j]), single.getNextSample());

                        single.noteOff();
                        runs.noteOff();
                        k += before;
                    }

                    runs.advance (levels.data(), runLength);

                    for (int j = 0; j < runLength; ++j)
                    {
                        const auto out = single.getNextSample();
                        ASSERT_EQ ((float) single.level, levels[(size_t) j]) << c.name << ", curve " << curve << ", run " << runLength;
                        ASSERT_EQ (runs.getOutputForLevel (levels[(size_t) j]), out) << c.name;
                    }

                    ASSERT_EQ (runs.state, single.state) << c.name << ", curve " << curve << ", run " << runLength;
                    ASSERT_EQ (runs.level, single.level) << c.name << ", curve " << curve << ", run " << runLength;
                    k += runLength;
                }
            }
        }
    }
}
