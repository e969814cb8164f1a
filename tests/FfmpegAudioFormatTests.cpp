#include "linux/FfmpegAudioFormat.h"
#include "linux/FfmpegAudioFormatReader.h"

#include <gtest/gtest.h>

#include <memory>

// The Linux reader of ".mp3" and the Windows Media suffixes, beyond what the
// format manager's list shows: the stream it is given, its bound, and the
// demuxers it lets through.

namespace
{

const juce::File fixtureDirectory { KESTRO_FIXTURES_DIR };

juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (fixtureDirectory.getChildFile (name).loadFileAsData (data)) << name;
    return data;
}

/** A memory stream that records when it is deleted. */
class TrackedStream : public juce::MemoryInputStream
{
public:
    TrackedStream (const juce::MemoryBlock& content, bool& deletedFlag)
        : juce::MemoryInputStream (content, true), deleted (deletedFlag)
    {
        deleted = false;
    }

    ~TrackedStream() override { deleted = true; }

private:
    bool& deleted;
};

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
    return buffer;
}

bool samePrefix (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
{
    if (a.getNumChannels() != b.getNumChannels())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

} // namespace

//==============================================================================
TEST (FfmpegAudioFormat, ReadsFromAnyStreamAsFromTheFile)
{
    const auto file = fixtureDirectory.getChildFile ("tone-stereo-44100.mp3");
    juce::AudioFormatManager formats;
    formats.registerFormat (new FfmpegAudioFormat(), true);

    std::unique_ptr<juce::AudioFormatReader> fromFile (formats.createReaderFor (file));
    ASSERT_NE (fromFile, nullptr);

    FfmpegAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> fromMemory (
        format.createReaderFor (new juce::MemoryInputStream (loadFixture ("tone-stereo-44100.mp3"), true), true));
    ASSERT_NE (fromMemory, nullptr);

    EXPECT_EQ (fromMemory->sampleRate, fromFile->sampleRate);
    EXPECT_EQ (fromMemory->numChannels, fromFile->numChannels);
    ASSERT_EQ (fromMemory->lengthInSamples, fromFile->lengthInSamples);
    EXPECT_TRUE (samePrefix (readAll (*fromMemory), readAll (*fromFile), (int) fromFile->lengthInSamples));
}

TEST (FfmpegAudioFormat, OwnsTheStreamOnlyAsTheContractSays)
{
    const struct { const char* what; juce::MemoryBlock data; bool readable; } contents[] = {
        { "mp3",   loadFixture ("tone-stereo-44100.mp3"), true },
        { "wma",   loadFixture ("tone-mono-22050.wma"),   true },
        { "text",  juce::MemoryBlock ("not a sound file at all", 23), false },
        { "empty", {}, false },
    };

    FfmpegAudioFormat format;

    for (const auto& content : contents)
    {
        for (const bool deleteIfFailing : { true, false })
        {
            SCOPED_TRACE (juce::String (content.what) + (deleteIfFailing ? ", delete if failing" : ", keep if failing"));
            bool deleted = false;
            auto* stream = new TrackedStream (content.data, deleted);
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, deleteIfFailing));

            if (content.readable)
            {
                ASSERT_NE (reader, nullptr);
                EXPECT_FALSE (deleted);   // the reader owns it now
                reader.reset();
                EXPECT_TRUE (deleted);
            }
            else
            {
                EXPECT_EQ (reader, nullptr);
                EXPECT_EQ (deleted, deleteIfFailing);

                if (! deleted)
                {
                    EXPECT_TRUE (stream->setPosition (0));   // still ours, and still usable
                    delete stream;
                }
            }
        }
    }
}

TEST (FfmpegAudioFormat, KeepsOnlyTheBoundedStartOfALongFile)
{
    const auto data = loadFixture ("tone-stereo-44100.mp3");

    FfmpegAudioFormatReader whole (new juce::MemoryInputStream (data, true), "test");
    ASSERT_TRUE (whole.hasAudio());
    EXPECT_FALSE (whole.wasTruncated());
    ASSERT_EQ (whole.numChannels, 2u);
    ASSERT_GT (whole.lengthInSamples, 5000);

    // A bound of 10,000 values over two channels keeps 5,000 frames.
    FfmpegAudioFormatReader bounded (new juce::MemoryInputStream (data, true), "test", 10000);
    ASSERT_TRUE (bounded.hasAudio());
    EXPECT_TRUE (bounded.wasTruncated());
    EXPECT_EQ (bounded.lengthInSamples, 5000);
    EXPECT_EQ (bounded.sampleRate, whole.sampleRate);
    EXPECT_EQ (bounded.numChannels, 2u);

    const auto kept = readAll (bounded);
    EXPECT_TRUE (samePrefix (kept, readAll (whole), 5000));

    // Beyond the bound the reader delivers silence, like any reader past its end.
    juce::AudioBuffer<float> tail (2, 8);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (tail.getWritePointer (ch), 9.0f, 8);

    ASSERT_TRUE (bounded.read (&tail, 0, 8, 4996, true, true));
    EXPECT_EQ (tail.getSample (0, 0), kept.getSample (0, 4996));
    EXPECT_EQ (tail.getSample (1, 3), kept.getSample (1, 4999));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ (tail.getSample (ch, i), 0.0f);

    // Too small a bound for even one frame leaves nothing to read.
    FfmpegAudioFormatReader none (new juce::MemoryInputStream (data, true), "test", 1);
    EXPECT_FALSE (none.hasAudio());
    EXPECT_EQ (none.lengthInSamples, 0);
}

TEST (FfmpegAudioFormat, ABoundInSecondsKeepsThatMuchAndStops)
{
    // A caller that reads only the first seconds and a few frames more: the
    // reader decodes that much, at the file's own rate, and no further.
    const auto data = loadFixture ("tone-stereo-44100.mp3");
    FfmpegAudioFormatReader whole (new juce::MemoryInputStream (data, true), "test");
    ASSERT_TRUE (whole.hasAudio());
    ASSERT_EQ (whole.sampleRate, 44100.0);

    struct Case { double seconds; int extra; juce::int64 length; bool truncated; };

    for (const auto& c : { Case { 0.1, 4, 4414, true }, Case { 0.1, 0, 4410, true },
                           Case { 0.25, 4, 11029, true }, Case { 10.0, 4, whole.lengthInSamples, false } })
    {
        SCOPED_TRACE (c.seconds);
        FfmpegAudioFormatReader bounded (new juce::MemoryInputStream (data, true), "test",
                                         FfmpegAudioFormatReader::maxDecodedSamples, c.seconds, c.extra);
        ASSERT_TRUE (bounded.hasAudio());
        EXPECT_EQ (bounded.lengthInSamples, c.length);
        EXPECT_EQ (bounded.wasTruncated(), c.truncated);
        EXPECT_TRUE (samePrefix (readAll (bounded), readAll (whole), (int) c.length));
    }

    // The format passes its bound on to every reader it makes.
    FfmpegAudioFormat format (0.1, 4);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, true), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4414);
}

TEST (FfmpegAudioFormat, ReadsOnlyMpegAudioAndAsf)
{
    // A WAV and an Ogg-Vorbis file that FFmpeg could decode, given to this
    // format under its own suffixes: neither is what the suffix says.
    juce::MemoryBlock wavData, oggData;
    const auto tone = [] (juce::AudioFormat& writerFormat, juce::MemoryBlock& into)
    {
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.0627f * (float) i));

        std::unique_ptr<juce::AudioFormatWriter> writer (
            writerFormat.createWriterFor (new juce::MemoryOutputStream (into, false), 44100.0, 1, 16, {}, 5));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    };

    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    tone (wav, wavData);
    tone (ogg, oggData);
    ASSERT_GT (wavData.getSize(), 8000u);
    ASSERT_GT (oggData.getSize(), 100u);

    FfmpegAudioFormat format;

    for (auto* data : { &wavData, &oggData })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (*data, false), true));
        EXPECT_EQ (reader, nullptr);
    }

    // The real WAV reader takes the same bytes, so they are not broken.
    std::unique_ptr<juce::AudioFormatReader> wavReader (
        wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));
    EXPECT_NE (wavReader, nullptr);
}
