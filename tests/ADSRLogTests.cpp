#include "ADSRLog.h"

#include <gtest/gtest.h>

#include <cfloat>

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
    EXPECT_EQ (out, env.level); // "Log" returns the level itself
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
        EXPECT_FLOAT_EQ (env.level, 1.0f - env.decayRate) << curve;
        env.getNextSample();
        EXPECT_FLOAT_EQ (env.level, 1.0f - 2.0f * env.decayRate) << curve;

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
        EXPECT_FLOAT_EQ (env.level, expected) << curve;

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

TEST (ADSRLog, LogReleaseReachesZeroOnlyWithDenormalsFlushed)
{
    const juce::ADSR::Parameters p { 0.0f, 0.0f, 1.0f, 0.001f };
    constexpr int limit = 200000;

    {
        // Denormals kept: the level shrinks into the denormal range and stays there.
        auto env = makeEnvelope (0, 48000.0, p);
        env.noteOn();
        env.getNextSample();
        env.noteOff();

        EXPECT_EQ (runWhile (env, State::release, limit), limit);
        EXPECT_EQ (env.state, State::release);
        EXPECT_GT (env.level, 0.0f);
        EXPECT_LT (env.level, FLT_MIN);
    }

    {
        juce::ScopedNoDenormals noDenormals;

        auto env = makeEnvelope (0, 48000.0, p);
        env.noteOn();
        env.getNextSample();
        env.noteOff();

        EXPECT_LT (runWhile (env, State::release, limit), 10000);
        EXPECT_EQ (env.state, State::idle);
        EXPECT_EQ (env.level, 0.0f);
    }
}

TEST (ADSRLog, LogDecayToZeroSustainEndsOnlyThroughFlushing)
{
    const juce::ADSR::Parameters p { 0.0f, 0.001f, 0.0f, 0.1f };

    auto kept = makeEnvelope (0, 48000.0, p);
    kept.noteOn();
    EXPECT_EQ (runWhile (kept, State::decay, 200000), 200000);
    EXPECT_GT (kept.level, 0.0f);

    juce::ScopedNoDenormals noDenormals;
    auto flushed = makeEnvelope (0, 48000.0, p);
    flushed.noteOn();
    EXPECT_LT (runWhile (flushed, State::decay, 200000), 10000);
    EXPECT_EQ (flushed.state, State::sustain);
    EXPECT_EQ (flushed.level, 0.0f);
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
