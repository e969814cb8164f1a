/*
 * Tests the base class's per-frame processing through BaseProduct, a product whose fields record
 * what the base processing did. It records the frames the hook saw, the frame number of each
 * parameter update, and the lengths prepared for each pass. Tests set fields such as
 * oversamplingFactor, leftOffset, rightOffset and recordFrames directly, then run blocks through
 * runBlock or runSilentBlock. The outputs are the hook's result plus each side's offset, which
 * shows how samples are clamped and routed. The later tests cover when updates run, how
 * oversamplers are built and rebuilt, which latency is reported, and how long blocks are cut into
 * passes.
 */
#include "BaseProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{

// NaN and infinities as inputs. The clamp test expects NaN to land on each side's lower bound.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Runs one block whose channels hold the given samples. */
juce::AudioBuffer<float> runBlock (BaseProduct& p, const std::vector<std::vector<float>>& channels)
{
    // Sized from the first channel, so every channel must have that length. An empty list gives a
    // buffer with no channels.
    juce::AudioBuffer<float> buffer ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());

    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            buffer.setSample ((int) c, (int) i, channels[c][i]);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

/** Runs one silent block of the given shape. */
void runSilentBlock (BaseProduct& p, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

TEST (Frame, InputsAreClampedPerSide)
{
    // The cases show a left range of -30 to 20 and a right range of -20 to 20. For example, -25
    // stays -25 on the left but becomes -20 on the right, and ±inf go to the nearer bound.
    struct Case { float left, right, expectedLeft, expectedRight; };
    const std::vector<Case> cases {
        { -25.0f, -25.0f, -25.0f, -20.0f },
        {  25.0f,  25.0f,  20.0f,  20.0f },
        {    nan,    nan, -30.0f, -20.0f },
        {   -inf,    inf, -30.0f,  20.0f },
        {    inf,   -inf,  20.0f, -20.0f },
        { -30.5f, -20.5f, -30.0f, -20.0f },
        { -30.0f, -20.0f, -30.0f, -20.0f },
        {  0.25f, -0.75f,  0.25f, -0.75f },
        {  20.0f,  19.5f,  20.0f,  19.5f },
    };

    BaseProduct p;
    p.setMainBusChannels (2, 2);
    // Different offsets per side make each output channel show which side's result reached it.
    // Output is the clamped value plus the offset, e.g. -25 + 100 = 75.
    p.leftOffset = 100.0f;
    p.rightOffset = 200.0f;

    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        left.push_back (c.left);
        right.push_back (c.right);
    }

    const auto out = runBlock (p, { left, right });

    ASSERT_EQ (p.frames.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ (p.frames[i].first, cases[i].expectedLeft) << "case " << i;
        EXPECT_EQ (p.frames[i].second, cases[i].expectedRight) << "case " << i;
        EXPECT_EQ (out.getSample (0, (int) i), cases[i].expectedLeft + 100.0f) << "case " << i;
        EXPECT_EQ (out.getSample (1, (int) i), cases[i].expectedRight + 200.0f) << "case " << i;
    }
}

TEST (Frame, MonoOutputFeedsTheLeftSampleToBothSidesAndDropsTheRightResult)
{
    // A stereo input with a mono output: the buffer has two channels, but the
    // second one is no output, so it is neither read nor written.
    BaseProduct p;
    p.setMainBusChannels (2, 1);
    ASSERT_EQ (p.getTotalNumOutputChannels(), 1);
    p.leftOffset = 1.0f;
    p.rightOffset = 1000.0f;

    // The NaN is clamped to -30 with the left range. The first sample stays -25 on both sides,
    // though the right range alone would have given -20.
    const auto out = runBlock (p, { { -25.0f, 25.0f, nan, 3.0f }, { 7.0f, 7.0f, 7.0f, 7.0f } });

    const std::vector<float> expectedLeft { -25.0f, 20.0f, -30.0f, 3.0f };
    ASSERT_EQ (p.frames.size(), expectedLeft.size());

    for (size_t i = 0; i < expectedLeft.size(); ++i)
    {
        EXPECT_EQ (p.frames[i].first, expectedLeft[i]) << i;
        EXPECT_EQ (p.frames[i].second, expectedLeft[i]) << "the left sample, clamped as the left one, is both sides " << i;
        EXPECT_EQ (out.getSample (0, (int) i), expectedLeft[i] + 1.0f) << i;
        EXPECT_EQ (out.getSample (1, (int) i), 7.0f) << "the right result is dropped " << i;
    }
}

TEST (Frame, ProcessorWithoutActiveBusesRunsMonoOnItsFirstChannel)
{
    BaseProduct p;
    ASSERT_EQ (p.getTotalNumOutputChannels(), 0);

    // No offsets are set, so the output equals the frame: -40 clamps to -30 on channel 0, and
    // channel 1 keeps its 5.
    const auto out = runBlock (p, { { 1.0f, -40.0f }, { 5.0f, 5.0f } });

    ASSERT_EQ (p.frames.size(), (size_t) 2);
    EXPECT_EQ (p.frames[1], std::make_pair (-30.0f, -30.0f));
    EXPECT_EQ (out.getSample (0, 1), -30.0f);
    EXPECT_EQ (out.getSample (1, 1), 5.0f);
}

TEST (Frame, OutputChannelsBeyondTheInputsAreCleared)
{
    BaseProduct p;
    p.setMainBusChannels (1, 2);
    p.leftOffset = 0.5f;
    p.rightOffset = 0.25f;

    // Whatever the host left in the second channel, the frame sees silence there.
    const auto out = runBlock (p, { { 1.0f, 2.0f }, { 9.0f, -9.0f } });

    ASSERT_EQ (p.frames.size(), (size_t) 2);
    EXPECT_EQ (p.frames[0], std::make_pair (1.0f, 0.0f));
    EXPECT_EQ (p.frames[1], std::make_pair (2.0f, 0.0f));
    EXPECT_EQ (out.getSample (1, 0), 0.25f);
    EXPECT_EQ (out.getSample (1, 1), 0.25f);
}

TEST (Frame, DenormalsAreFlushedForTheBlockOnly)
{
    // The hook adds 0 to what it gets: with denormals flushed that gives 0, and
    // outside the block the same sum keeps the tiny value.
    const auto tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    // 1000 times the smallest subnormal is still subnormal, so the flush has something to remove.
    ASSERT_EQ (std::fpclassify (tiny), FP_SUBNORMAL);

    BaseProduct p;
    p.setMainBusChannels (2, 2);
    const auto out = runBlock (p, { { tiny }, { -tiny } });

    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (1, 0), 0.0f);

    // volatile keeps the compiler from working out the sum ahead of time, so the check really runs
    // in the restored mode.
    volatile float zero = 0.0f;
    EXPECT_EQ (tiny + zero, tiny) << "the previous mode is back after the block";
}

TEST (Frame, UpdateParametersRunsOnFrameOneAndThenEvery4194303Frames)
{
    BaseProduct p;
    // Turned off so eight million frame pairs are not stored.
    p.recordFrames = false;

    // 8,388,608 frames and a few more, in host-sized blocks.
    for (int block = 0; block < 256; ++block)
        runSilentBlock (p, 2, 32768);
    runSilentBlock (p, 2, 100);

    // 256 × 32,768 = 8,388,608 frames, plus 100. Updates fall at frame 1, then 1 + 4,194,303 =
    // 4,194,304, then 8,388,607. The next one, 12,582,910, lies beyond this run.
    EXPECT_EQ (p.framesProcessed, 8388708);
    EXPECT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1, 4194304, 8388607 }));
}

TEST (Frame, ParameterChangeThroughTheHostUpdatesOnTheNextFrame)
{
    BaseProduct p;
    // Preparing marks the parameters changed, hence the update at frame 1.
    p.prepareToPlay (48000.0, 64);
    runSilentBlock (p, 2, 64);
    ASSERT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1 }));
    ASSERT_FALSE (p.paramsChanged.load());

    runSilentBlock (p, 2, 64);
    EXPECT_EQ (p.updateFrames.size(), (size_t) 1) << "no change, no update";
    EXPECT_EQ (p.samplesSinceParamChange.load(), 128);

    // The host-side change sets the flag and resets the count at once, before any block runs.
    p.getParameters()[1]->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (p.paramsChanged.load());
    EXPECT_EQ (p.samplesSinceParamChange.load(), 0);

    runSilentBlock (p, 2, 64);
    // The first frame of the third block is 128 + 1 = 129.
    EXPECT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1, 129 }));
    EXPECT_FALSE (p.paramsChanged.load());
    EXPECT_EQ (p.samplesSinceParamChange.load(), 64);

    // Preparing again marks the parameters changed as well.
    p.prepareToPlay (48000.0, 64);
    runSilentBlock (p, 2, 8);
    // 192 frames so far, so the first frame of the block after preparing again is 193.
    EXPECT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1, 129, 193 }));
}

TEST (Frame, ChangeMadeWhileParametersUpdateIsNotLost)
{
    BaseProduct p;
    p.prepareToPlay (48000.0, 16);

    // The first update changes a parameter, as a host might at that very moment.
    auto* parameter = p.getParameters()[0];
    auto changesLeft = 1;
    // Changes the parameter during the first update only. The expected second update at frame 2
    // shows the flag is not cleared after that change was made.
    p.onUpdate = [&] { if (changesLeft-- > 0) parameter->setValueNotifyingHost (0.9f); };

    runSilentBlock (p, 1, 16);

    EXPECT_EQ (p.updateFrames, (std::vector<std::int64_t> { 1, 2 }));
    EXPECT_FALSE (p.paramsChanged.load());
}

TEST (Frame, LastChangeFromAnotherThreadAlwaysReachesTheUpdate)
{
    // Another thread keeps changing a parameter while blocks run. Whenever it
    // stops, the next block's update sees its last value.
    BaseProduct p;
    p.recordFrames = false;
    p.prepareToPlay (48000.0, 32);

    auto* parameter = p.getParameters()[0];
    std::atomic<float> seen { -1.0f };
    p.onUpdate = [&] { seen = parameter->getValue(); };

    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> writing { true };
        // The writer's loop ends on 0.99, so seeing last proves that its final change reached an
        // update.
        const auto last = (float) (round % 2) * 0.5f + 0.25f;

        std::thread writer ([&]
        {
            for (int i = 0; i < 2000; ++i)
                parameter->setValueNotifyingHost ((float) (i % 100) / 100.0f);

            parameter->setValueNotifyingHost (last);
            writing = false;
        });

        // Blocks run while the writer is active, so updates race with its changes.
        while (writing)
            runSilentBlock (p, 2, 32);

        writer.join();
        // One block after the writer is done must pick up its last value.
        runSilentBlock (p, 2, 32);

        EXPECT_EQ (seen.load(), last) << "round " << round;
    }
}

TEST (Frame, FramesSinceChangeStopAtTheLargestCount)
{
    BaseProduct p;
    p.recordFrames = false;
    runSilentBlock (p, 1, 1);

    // Five more frames would pass the largest 32-bit count by 3. The test expects the count to
    // stop at the largest value instead of wrapping.
    p.samplesSinceParamChange = std::numeric_limits<std::int32_t>::max() - 2;
    runSilentBlock (p, 1, 5);

    EXPECT_EQ (p.samplesSinceParamChange.load(), std::numeric_limits<std::int32_t>::max());
}

TEST (Frame, FactorOneNeverBuildsAnOversamplerNorTouchesTheLatency)
{
    BaseProduct p;
    p.setMainBusChannels (2, 2);
    p.prepareToPlay (48000.0, 256);
    // This hand-set latency of 7 surviving shows that factor 1 leaves the latency alone.
    p.setLatencySamples (7);

    runSilentBlock (p, 2, 256);
    runSilentBlock (p, 2, 100);

    EXPECT_EQ (p.oversampler, nullptr);
    EXPECT_EQ (p.getLatencySamples(), 7);
    EXPECT_EQ (p.framesProcessed, 356);
    EXPECT_EQ (p.preparedLengths, (std::vector<int> { 256, 100 }));
    // At factor 1 each pass is prepared at exactly the block's length: 256, then 100.
    EXPECT_EQ (p.preparedBufferLengths, (std::vector<int> { 256, 100 }));
}

TEST (Frame, FactorTwoBuildsOneStageAndBackToOneReportsNoLatency)
{
    BaseProduct p;
    p.setMainBusChannels (2, 2);
    p.prepareToPlay (48000.0, 512);
    p.oversamplingFactor = 2;

    runSilentBlock (p, 2, 512);

    ASSERT_NE (p.oversampler, nullptr);
    EXPECT_EQ (p.oversampler->getOversamplingFactor(), (size_t) 2) << "one two-times stage";
    EXPECT_EQ (p.currentOversampling, 2.0f);
    EXPECT_EQ (p.framesProcessed, 1024);
    EXPECT_EQ (p.preparedLengths, (std::vector<int> { 1024 }));

    // The same oversampler built on its own gives the latency that the host must
    // hear about, truncated to whole samples.
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    const auto exact = reference.getLatencyInSamples();
    ASSERT_GT (exact, 1.0f);
    EXPECT_EQ (p.oversampler->getLatencyInSamples(), exact);
    // The host hears the oversampler's latency cut to whole samples by the int conversion.
    EXPECT_EQ (p.getLatencySamples(), (int) exact);

    // The same oversampler serves the next block: a rebuild would report the
    // latency again over the mark set here.
    p.setLatencySamples (12345);
    runSilentBlock (p, 2, 512);
    EXPECT_EQ (p.getLatencySamples(), 12345);
    EXPECT_EQ (p.framesProcessed, 2048);

    p.oversamplingFactor = 1;
    runSilentBlock (p, 2, 512);

    ASSERT_NE (p.oversampler, nullptr) << "rebuilt once more, with the pass-through stage only";
    EXPECT_EQ (p.oversampler->getOversamplingFactor(), (size_t) 1);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.framesProcessed, 2048 + 512);
    // Two 1024-frame passes at factor 2, then 512 at factor 1 after the rebuild.
    EXPECT_EQ (p.preparedLengths, (std::vector<int> { 1024, 1024, 512 }));
}

TEST (Frame, ReportedLatencyIsTheOversamplersTruncated)
{
    auto fractionsSeen = 0;

    for (int stages = 1; stages <= 4; ++stages)
    {
        BaseProduct p;
        p.prepareToPlay (48000.0, 32);
        // Factors 2, 4, 8 and 16, one two-times stage per doubling.
        p.oversamplingFactor = 1 << stages;
        p.recordFrames = false;
        runSilentBlock (p, 2, 32);

        juce::dsp::Oversampling<float> reference (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        const auto exact = reference.getLatencyInSamples();

        if (exact != std::floor (exact))
            ++fractionsSeen;

        ASSERT_NE (p.oversampler, nullptr);
        EXPECT_EQ (p.oversampler->getLatencyInSamples(), exact) << "factor " << (1 << stages);
        EXPECT_EQ (p.getLatencySamples(), (int) std::floor (exact)) << "factor " << (1 << stages) << ", latency " << exact;
    }

    // Guards that truncation was really exercised, not only whole-sample latencies.
    EXPECT_GT (fractionsSeen, 0) << "some factor has a latency with a fraction to drop";
}

TEST (Frame, OversampledFramesCarryTheSignalThroughTheFilters)
{
    // A hook that returns a constant gives that constant back at the host's rate
    // once the filters have settled, on each side.
    BaseProduct p;
    p.setMainBusChannels (2, 2);
    p.prepareToPlay (48000.0, 1024);
    p.oversamplingFactor = 4;
    p.leftOffset = 0.25f;
    p.rightOffset = -0.5f;
    p.recordFrames = false;

    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // 1024 host samples at factor 4 give 4096 frames. The last output sample is checked because
    // the filters have settled by then.
    EXPECT_EQ (p.framesProcessed, 4096);
    EXPECT_NEAR (buffer.getSample (0, 1023), 0.25f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 1023), -0.5f, 1.0e-3f);
}

TEST (Frame, FactorsOutsideThePowersOfTwoUpToSixteenRunAtTheNearestLowerOne)
{
    struct Case { int wanted; int runs; };
    // Each wanted factor maps to the power of two at or below it, capped at 16. Zero and negative
    // factors give 1, yet a factor-1 oversampler is still built.
    const std::vector<Case> cases {
        { 3, 2 }, { 5, 4 }, { 12, 8 }, { 16, 16 }, { 17, 16 }, { 1000, 16 },
        { std::numeric_limits<int>::max(), 16 }, { 0, 1 }, { -4, 1 },
    };

    for (const auto& c : cases)
    {
        BaseProduct p;
        p.setMainBusChannels (2, 2);
        p.prepareToPlay (48000.0, 64);
        p.oversamplingFactor = c.wanted;
        p.recordFrames = false;

        runSilentBlock (p, 2, 64);
        runSilentBlock (p, 2, 64);

        ASSERT_NE (p.oversampler, nullptr) << c.wanted;
        EXPECT_EQ (p.oversampler->getOversamplingFactor(), (size_t) c.runs) << c.wanted;
        EXPECT_EQ (p.framesProcessed, 128 * c.runs) << c.wanted;
        EXPECT_EQ (p.preparedLengths, (std::vector<int> { 64 * c.runs, 64 * c.runs })) << c.wanted;
        EXPECT_EQ (p.getLatencySamples(), (int) p.oversampler->getLatencyInSamples()) << c.wanted;
    }
}

TEST (Frame, BlockLongerThanPreparedRunsInPassesWithTheSameResult)
{
    // One processor prepared for the whole block, one prepared for 64 samples that
    // then gets 1000: the second cuts the block into passes of 64 and its output
    // matches the first, sample for sample.
    const auto input = [] (int i) { return std::sin ((float) i * 0.05f); };

    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<std::vector<int>> prepared;

    for (int announced : { 1000, 64 })
    {
        BaseProduct p;
        p.setMainBusChannels (2, 2);
        p.prepareToPlay (48000.0, announced);
        p.oversamplingFactor = 2;
        p.leftOffset = 0.125f;
        p.recordFrames = false;

        juce::AudioBuffer<float> buffer (2, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            buffer.setSample (0, i, input (i));
            buffer.setSample (1, i, -input (i));
        }

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        EXPECT_EQ (p.framesProcessed, 2000) << announced;
        outputs.push_back (buffer);
        prepared.push_back (p.preparedLengths);
    }

    EXPECT_EQ (prepared[0], (std::vector<int> { 2000 }));
    // 1000 samples in passes of 64: 15 full passes of 64 and one of 40. At factor 2 these are 128
    // and 80 frames.
    std::vector<int> passes (15, 128);
    passes.push_back (80);
    EXPECT_EQ (prepared[1], passes);

    // The outputs must match to 1e-6, so cutting the block into passes must not change the result.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (outputs[1].getSample (c, i), outputs[0].getSample (c, i), 1.0e-6f) << c << " " << i;
}

TEST (Frame, BlockBeyondTheOversampledLimitIsCutIntoPasses)
{
    // At factor 16 one pass holds at most 32,768 host samples, whatever the host announced.
    BaseProduct p;
    p.prepareToPlay (48000.0, 100000);
    p.oversamplingFactor = 16;
    p.recordFrames = false;

    runSilentBlock (p, 1, 70000);

    EXPECT_EQ (p.framesProcessed, 16 * 70000);
    // 70,000 = 32,768 + 32,768 + 4,464. Each full pass is 524,288 frames, which is the per-pass
    // cap.
    EXPECT_EQ (p.preparedLengths, (std::vector<int> { 524288, 524288, 16 * 4464 }));
    EXPECT_EQ (p.preparedBufferLengths, (std::vector<int> { 32768, 32768, 4464 }));

    // Without oversampling the same cap holds.
    BaseProduct q;
    q.recordFrames = false;
    runSilentBlock (q, 1, 600000);
    EXPECT_EQ (q.framesProcessed, 600000);
    // The cap is counted in frames: 600,000 host samples at factor 1 give one pass of 524,288 and
    // one of 75,712.
    EXPECT_EQ (q.preparedLengths, (std::vector<int> { 524288, 600000 - 524288 }));
}

TEST (Frame, MoreChannelsThanTheOversamplerWasBuiltForRebuildIt)
{
    BaseProduct p;
    p.setMainBusChannels (2, 2);
    p.prepareToPlay (48000.0, 1024);
    p.oversamplingFactor = 2;
    p.leftOffset = 0.25f;
    p.rightOffset = -0.5f;
    p.recordFrames = false;

    // A host that first hands over one channel only, then both.
    runSilentBlock (p, 1, 1024);
    ASSERT_NE (p.oversampler, nullptr);
    // The first block had one channel, so the oversampler was built for one.
    EXPECT_EQ (p.oversampler->numChannels, (size_t) 1);

    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // Two channels now, so it was rebuilt for two, and the settled output still carries each
    // side's offset.
    EXPECT_EQ (p.oversampler->numChannels, (size_t) 2);
    EXPECT_EQ (p.framesProcessed, 4096);
    EXPECT_NEAR (buffer.getSample (0, 1023), 0.25f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 1023), -0.5f, 1.0e-3f);

    // Fewer channels again keep the larger oversampler.
    runSilentBlock (p, 1, 1024);
    // The wider oversampler can serve the narrower block, so no rebuild happens.
    EXPECT_EQ (p.oversampler->numChannels, (size_t) 2);
}

TEST (Frame, EmptyBlocksRunNoFrames)
{
    for (int factor : { 1, 2 })
    {
        BaseProduct p;
        p.oversamplingFactor = factor;
        // Zero samples or zero channels run no frames, not even the first-frame update.
        runSilentBlock (p, 2, 0);
        runSilentBlock (p, 0, 16);

        EXPECT_EQ (p.framesProcessed, 0) << factor;
        EXPECT_TRUE (p.updateFrames.empty()) << factor;
    }
}

} // namespace
