/*
 * Tests how SamplerSoundLog loads a sample from an audio reader. Readers are built in memory,
 * either as WAV data or as a TestSignalReader computing each sample from its channel and index.
 * The tests check the rules for what gets stored. At most ten seconds are played, plus four held
 * samples after them. Only the first two channels are kept. Non-finite values become zero. Any
 * empty, rate-less, channel-less or failing reader leaves a sound without data. Note and channel
 * matching and the envelope store/load round trip are checked too.
 */
#include "SamplerSoundLog.h"
#include "TestSignalReader.h"

#include <gtest/gtest.h>

#include <limits>

using juce::SamplerSoundLog;

namespace
{

// Every MIDI note 0 to 127, so note matching never hides a loading result.
juce::BigInteger allNotes()
{
    juce::BigInteger notes;
    notes.setRange (0, 128, true);
    return notes;
}

/** Sample value that names its channel and index exactly (integers below 2^24). */
float tagged (int channel, std::int64_t index)
{
    // Channel 0 index 4 gives 5, channel 1 index 4 gives 10. The largest value used, 2 × 441004 =
    // 882008, is below 2^24, so EXPECT_EQ can compare floats exactly.
    return (float) ((index + 1) * (channel + 1));
}

} // namespace

TEST (SamplerSoundLog, MonoWavOfThreeSecondsIsHeldWholeWithFourSilentSamples)
{
    // Three seconds at 48 kHz, well under the ten-second limit, so the whole file is held.
    std::vector<float> samples (144000);

    // A sawtooth of exact multiples of 1/128 from -100/128 to 99/128, compared with EXPECT_EQ
    // after the WAV round trip.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) ((int) (i % 200) - 100) / 128.0f;

    const auto wav = makeWav ({ samples }, 48000.0);
    auto reader = openWav (wav);
    ASSERT_NE (reader, nullptr);

    SamplerSoundLog sound (*reader, allNotes(), 60);

    ASSERT_TRUE (sound.hasData());
    EXPECT_EQ (sound.length, 144000);
    EXPECT_EQ (sound.sourceSampleRate, 48000.0);
    EXPECT_EQ (sound.midiRootNote, 60);
    ASSERT_EQ (sound.data->getNumChannels(), 1);
    // 144000 file samples plus four held ones; the file has nothing past its end, so those four
    // are zero.
    ASSERT_EQ (sound.data->getNumSamples(), 144004);
    EXPECT_EQ (sound.getNumHeldSamples(), 144004);

    const auto* d = sound.data->getReadPointer (0);

    for (int i : { 0, 1, 199, 77777, 143999 })
        EXPECT_EQ (d[i], samples[(size_t) i]) << i;

    for (int i = 144000; i < 144004; ++i)
        EXPECT_EQ (d[i], 0.0f) << i;
}

TEST (SamplerSoundLog, LongStereoFileIsCutAtTenSecondsAndKeepsTheNextFourSamples)
{
    // Twenty seconds is 882000 samples; length stops at 441000 (ten seconds).
    TestSignalReader reader (44100.0, 2, 20 * 44100, tagged);
    SamplerSoundLog sound (reader, allNotes(), 60);

    ASSERT_TRUE (sound.hasData());
    EXPECT_EQ (sound.length, 441000);
    ASSERT_EQ (sound.data->getNumChannels(), 2);
    ASSERT_EQ (sound.data->getNumSamples(), 441004);

    for (int c = 0; c < 2; ++c)
    {
        const auto* d = sound.data->getReadPointer (c);
        EXPECT_EQ (d[0], tagged (c, 0));

        // The held four are the file's own indices 441000 to 441003, not zeros, because the file
        // continues past the cut.
        for (int i = 440999; i < 441004; ++i)
            EXPECT_EQ (d[i], tagged (c, i)) << "channel " << c << " sample " << i;
    }
}

TEST (SamplerSoundLog, SixChannelFileGivesItsFirstTwoChannels)
{
    // Six channels of 1000 samples; the sound keeps only channels 0 and 1, with their values
    // unchanged.
    TestSignalReader reader (48000.0, 6, 1000, tagged);
    SamplerSoundLog sound (reader, allNotes(), 60);

    ASSERT_TRUE (sound.hasData());
    ASSERT_EQ (sound.data->getNumChannels(), 2);
    EXPECT_EQ (sound.length, 1000);

    for (int c = 0; c < 2; ++c)
        for (int i : { 0, 500, 999 })
            EXPECT_EQ (sound.data->getSample (c, i), tagged (c, i));
}

TEST (SamplerSoundLog, MonoAndStereoWavKeepTheirChannelCount)
{
    for (int channels : { 1, 2 })
    {
        // Fifty samples per channel; index 50 is the first held sample beyond the file and must
        // read zero.
        std::vector<std::vector<float>> samples ((size_t) channels, std::vector<float> (50));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 50; ++i)
                samples[(size_t) c][(size_t) i] = (c == 0 ? 0.01f : -0.02f) * (float) i;

        const auto wav = makeWav (samples, 22050.0);
        auto reader = openWav (wav);
        ASSERT_NE (reader, nullptr);
        SamplerSoundLog sound (*reader, allNotes(), 60);

        ASSERT_TRUE (sound.hasData());
        ASSERT_EQ (sound.data->getNumChannels(), channels);
        EXPECT_EQ (sound.length, 50);

        for (int c = 0; c < channels; ++c)
        {
            EXPECT_EQ (sound.data->getSample (c, 49), samples[(size_t) c][49]);
            EXPECT_EQ (sound.data->getSample (c, 50), 0.0f);
        }
    }
}

TEST (SamplerSoundLog, ReaderWithoutSamplesOrRateGivesSoundWithoutData)
{
    struct Case { const char* name; double rate; unsigned int channels; std::int64_t length; };

    // Each case alone must leave the sound with no buffer, zero length and zero held samples.
    const Case cases[] = {
        { "no samples",       44100.0, 2, 0 },
        { "negative length",  44100.0, 1, -5 },
        { "rate zero",        0.0,     1, 1000 },
        { "negative rate",    -48000.0, 1, 1000 },
        { "no channels",      44100.0, 0, 1000 },
    };

    for (auto& c : cases)
    {
        TestSignalReader reader (c.rate, c.channels, c.length, tagged);
        SamplerSoundLog sound (reader, allNotes(), 60);

        EXPECT_FALSE (sound.hasData()) << c.name;
        EXPECT_EQ (sound.data, nullptr) << c.name;
        EXPECT_EQ (sound.length, 0) << c.name;
        EXPECT_EQ (sound.getNumHeldSamples(), 0) << c.name;
    }
}

TEST (SamplerSoundLog, WavFileThatHoldsNoSamplesGivesSoundWithoutData)
{
    const auto wav = makeWav ({ {} }, 44100.0);
    auto reader = openWav (wav);
    // The test separates a reader that cannot open from one that opens with zero samples.
    ASSERT_NE (reader, nullptr); // the file opens...
    EXPECT_EQ (reader->lengthInSamples, 0);

    SamplerSoundLog sound (*reader, allNotes(), 60); // ...but holds nothing to play

    EXPECT_FALSE (sound.hasData());
    EXPECT_EQ (sound.length, 0);
}

TEST (SamplerSoundLog, LengthCountsStayWithinThirtyTwoBits)
{
    // More than 2^32 samples at a low rate: ten seconds, not the wrapped count.
    TestSignalReader longFile (1000.0, 1, (std::int64_t (1) << 32) + 50, tagged);
    // Ten seconds at 1000 Hz is 10000 samples, not the 50 that a 32-bit wrap of 2^32 + 50 would
    // give.
    SamplerSoundLog a (longFile, allNotes(), 60);
    EXPECT_EQ (a.length, 10000);

    // An absurd rate with a short file: the file's own length.
    TestSignalReader fastFile (1.0e12, 1, 100, tagged);
    // Ten seconds at 10^12 Hz far exceeds the file, so length falls back to its 100 samples and
    // 104 are held.
    SamplerSoundLog b (fastFile, allNotes(), 60);
    EXPECT_EQ (b.length, 100);
    EXPECT_EQ (b.getNumHeldSamples(), 104);

    // A rate below 0.1 Hz holds no played sample, only the four extra ones.
    TestSignalReader slowFile (0.05, 1, 100, tagged);
    // Ten seconds at 0.05 Hz is half a sample, which gives length 0, yet the four held samples are
    // still read.
    SamplerSoundLog c (slowFile, allNotes(), 60);
    EXPECT_EQ (c.length, 0);
    EXPECT_EQ (c.getNumHeldSamples(), 4);
}

TEST (SamplerSoundLog, AnswersToItsNotesAndEveryChannel)
{
    juce::BigInteger notes;

    // Sets bits 1, 4, 7 … 124; 127 is excluded because the loop stops below 125.
    for (int n = 1; n < 125; n += 3)
        notes.setBit (n);

    TestSignalReader reader (48000.0, 1, 10, tagged);
    SamplerSoundLog sound (reader, notes, 59);

    EXPECT_EQ (sound.midiRootNote, 59);
    EXPECT_TRUE (sound.appliesToNote (1));
    EXPECT_TRUE (sound.appliesToNote (124));
    EXPECT_FALSE (sound.appliesToNote (0));
    EXPECT_FALSE (sound.appliesToNote (2));
    // Notes outside 0 to 127 answer false rather than reading past the note set.
    EXPECT_FALSE (sound.appliesToNote (-1));
    EXPECT_FALSE (sound.appliesToNote (127));
    EXPECT_FALSE (sound.appliesToNote (1000));

    // Channel is never filtered: channels 1 and 16 both answer true.
    EXPECT_TRUE (sound.appliesToChannel (1));
    EXPECT_TRUE (sound.appliesToChannel (16));
}

TEST (SamplerSoundLog, EnvelopeSettingsStoreAndLoadAllFourFields)
{
    TestSignalReader reader (48000.0, 1, 10, tagged);
    // An empty note set is enough here, since only the envelope is tested.
    SamplerSoundLog sound (reader, {}, 60);

    // Defaults are attack 0.1, decay 0.1, sustain 1 and release 0.1.
    const auto initial = sound.envelopeParameters.load();
    EXPECT_EQ (initial.attack, 0.1f);
    EXPECT_EQ (initial.decay, 0.1f);
    EXPECT_EQ (initial.sustain, 1.0f);
    EXPECT_EQ (initial.release, 0.1f);

    // The four fields are stored and loaded together as one value.
    sound.envelopeParameters.store ({ 0.15f, 0.36f, 0.25f, 0.16f });
    const auto p = sound.envelopeParameters.load();
    EXPECT_EQ (p.attack, 0.15f);
    EXPECT_EQ (p.decay, 0.36f);
    EXPECT_EQ (p.sustain, 0.25f);
    EXPECT_EQ (p.release, 0.16f);
}

TEST (SamplerSoundLog, SamplesThatAreNotFiniteLoadAsZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const std::vector<float> left  { 0.5f, nan, inf, -inf, -0.25f, std::numeric_limits<float>::max() };
    // Covers NaN, a sign-flipped NaN, both infinities, the largest float and a tiny
    // subnormal-range value.
    const std::vector<float> right { -nan, 0.125f, -inf, 1.0e-30f, inf, -1.0f };

    const auto wav = makeWav ({ left, right }, 48000.0);
    auto reader = openWav (wav);
    ASSERT_NE (reader, nullptr);
    // A float WAV is needed, since an integer format could not carry NaN or infinity to the
    // loader.
    ASSERT_TRUE (reader->usesFloatingPointData);

    SamplerSoundLog sound (*reader, allNotes(), 60);
    ASSERT_TRUE (sound.hasData());
    ASSERT_EQ (sound.length, 6);

    const std::vector<float> expectedLeft  { 0.5f, 0.0f, 0.0f, 0.0f, -0.25f, std::numeric_limits<float>::max() };
    // Only non-finite values become zero; finite extremes such as float max and 1e-30 pass through
    // unchanged.
    const std::vector<float> expectedRight { 0.0f, 0.125f, 0.0f, 1.0e-30f, 0.0f, -1.0f };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (sound.data->getSample (0, i), expectedLeft[(size_t) i]) << i;
        EXPECT_EQ (sound.data->getSample (1, i), expectedRight[(size_t) i]) << i;
    }
}

TEST (SamplerSoundLog, AReaderThatFailsGivesSoundWithoutData)
{
    // A valid-looking reader (44.1 kHz, two channels, 1000 samples) whose every read reports
    // failure.
    struct FailingReader : public TestSignalReader
    {
        FailingReader() : TestSignalReader (44100.0, 2, 1000, tagged) {}

        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };

    FailingReader reader;
    SamplerSoundLog sound (reader, allNotes(), 60);

    // A failed read leaves no data at all, not a partly filled or zeroed buffer.
    EXPECT_FALSE (sound.hasData());
    EXPECT_EQ (sound.length, 0);
    EXPECT_EQ (sound.getNumHeldSamples(), 0);
}
