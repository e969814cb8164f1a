#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The sample-file formats as the instrument's format manager holds them, and
// what each reads: one small tone file per format, and broken files of every
// claimed suffix.

namespace
{

const juce::File fixtureDirectory { KESTRO_FIXTURES_DIR };

constexpr double toneSeconds = 0.5;

/** A scratch folder that goes away with the test. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("kestro-formats", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Left channel 440 Hz, right channel 660 Hz, at half scale. */
juce::AudioBuffer<float> makeTone (double rate, int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto frequency = ch == 0 ? 440.0 : 660.0;

        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    }

    return buffer;
}

bool writeTone (juce::AudioFormat& format, const juce::File& file, double rate, int channels, int bits, int quality)
{
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                             bits, {}, quality));
    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now
    const auto tone = makeTone (rate, channels, (int) (rate * toneSeconds));
    return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

/** Frequency from the upward zero crossings between 0.1 s and 0.4 s, clear of
    any codec delay at the start and padding at the end. */
double measureFrequency (const juce::AudioBuffer<float>& buffer, int channel, double rate)
{
    const auto begin = (int) (0.1 * rate), end = (int) (0.4 * rate);
    int crossings = 0;

    for (int i = begin + 1; i < end; ++i)
        if (buffer.getSample (channel, i - 1) < 0.0f && buffer.getSample (channel, i) >= 0.0f)
            ++crossings;

    return crossings / ((end - begin) / rate);
}

/** How far a lossy codec may leave the length from the samples written. */
struct LengthSlack
{
    juce::int64 fewer, more;
};

struct ToneFile
{
    const char* name;
    int formatIndex;          // position in the format manager
    double sampleRate;
    int channels;
    LengthSlack slack;
    bool readable = true;
};

// Lossless formats and Ogg-Vorbis give the exact length. What the last format
// makes of the MP3 and Windows Media files depends on the platform's reader.
constexpr LengthSlack exact { 0, 0 };

#if JUCE_WINDOWS
// The Windows Media runtime keeps the MP3 encoder's delay at the start and its
// padding to a whole frame at the end: up to two 1152-sample frames more than
// written (24,191 of 22,050 under Wine), never fewer. An ASF file's length
// comes from the play duration in its header, which counts whole packets: up
// to one 2048-sample frame more (11,245 of 11,025 under Wine). The framework's
// reader takes the file's first stream, so a .wmv file whose video stream
// comes first gives no reader.
constexpr LengthSlack mp3Slack { 0, 2 * 1152 };
constexpr LengthSlack wmaSlack { 0, 2048 };
constexpr bool videoFirstIsRead = false;
#else
// FFmpeg removes the delay and padding that the MP3 file records; it decodes
// the WMA file in whole 2048-sample frames (10,240 of the 11,025 written); it
// takes the audio stream wherever it comes in the file.
constexpr LengthSlack mp3Slack { 1152, 1152 };
constexpr LengthSlack wmaSlack { 2048, 2048 };
constexpr bool videoFirstIsRead = true;
#endif

const ToneFile toneFiles[] = {
    { "tone.wav",                  0, 44100.0, 2, exact },
    { "tone.aiff",                 1, 48000.0, 1, exact },
    { "tone.flac",                 2, 48000.0, 2, exact },
    { "tone.ogg",                  3, 44100.0, 1, exact },
    { "tone-stereo-44100.mp3",     4, 44100.0, 2, mp3Slack },
    { "tone-mono-22050.wma",       4, 22050.0, 1, wmaSlack },
    { "tone-mono-22050.asf",       4, 22050.0, 1, wmaSlack },
    { "tone-mono-22050.wmv",       4, 22050.0, 1, wmaSlack },
    { "tone-mono-22050.wm",        4, 22050.0, 1, wmaSlack },
    { "video-tone-mono-22050.wmv", 4, 22050.0, 1, wmaSlack, videoFirstIsRead },
    { "TONE-STEREO-44100.MP3",     4, 44100.0, 2, mp3Slack },
};

/** Whether this program runs under Wine (its ntdll names Wine's version). */
bool runsUnderWine()
{
   #if JUCE_WINDOWS
    juce::DynamicLibrary ntdll;
    return ntdll.open ("ntdll.dll") && ntdll.getFunction ("wine_get_version") != nullptr;
   #else
    return false;
   #endif
}

/** Writes the lossless and Ogg files with the framework's writers and copies
    the committed compressed ones (tests/fixtures/make-fixtures.sh), under every
    suffix they are tested with. */
void makeToneFiles (const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    ASSERT_TRUE (writeTone (wav,  folder.getChildFile ("tone.wav"),  44100.0, 2, 16, 0));
    ASSERT_TRUE (writeTone (aiff, folder.getChildFile ("tone.aiff"), 48000.0, 1, 24, 0));
    ASSERT_TRUE (writeTone (flac, folder.getChildFile ("tone.flac"), 48000.0, 2, 16, 0));
    ASSERT_TRUE (writeTone (ogg,  folder.getChildFile ("tone.ogg"),  44100.0, 1, 16, 5));

    const auto mp3 = fixtureDirectory.getChildFile ("tone-stereo-44100.mp3");
    const auto wma = fixtureDirectory.getChildFile ("tone-mono-22050.wma");
    const auto wmv = fixtureDirectory.getChildFile ("video-tone-mono-22050.wmv");
    ASSERT_TRUE (mp3.existsAsFile()) << mp3.getFullPathName();
    ASSERT_TRUE (wma.existsAsFile()) << wma.getFullPathName();
    ASSERT_TRUE (wmv.existsAsFile()) << wmv.getFullPathName();
    ASSERT_TRUE (wmv.copyFileTo (folder.getChildFile (wmv.getFileName())));

    ASSERT_TRUE (mp3.copyFileTo (folder.getChildFile ("tone-stereo-44100.mp3")));
    ASSERT_TRUE (mp3.copyFileTo (folder.getChildFile ("TONE-STEREO-44100.MP3")));

    for (auto* suffix : { ".wma", ".asf", ".wmv", ".wm" })
        ASSERT_TRUE (wma.copyFileTo (folder.getChildFile (juce::String ("tone-mono-22050") + suffix)));
}

} // namespace

//==============================================================================
TEST (SampleFormats, FiveFormatsInOrderWithTheirSuffixes)
{
    VornackKestrophonicAudioProcessor processor;
    auto& formats = processor.formatManager;
    ASSERT_EQ (formats.getNumKnownFormats(), 5);

    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (formats.getKnownFormat (0)), nullptr);
    EXPECT_NE (dynamic_cast<juce::AiffAudioFormat*> (formats.getKnownFormat (1)), nullptr);
    EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (formats.getKnownFormat (2)), nullptr);
    EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (formats.getKnownFormat (3)), nullptr);

    const juce::StringArray suffixes[] = {
        { ".wav", ".bwf" },
        { ".aiff", ".aif" },
        { ".flac" },
        { ".ogg" },
        { ".mp3", ".wmv", ".asf", ".wm", ".wma" },
    };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (formats.getKnownFormat (i)->getFileExtensions().joinIntoString (" "),
                   suffixes[i].joinIntoString (" ")) << "format " << i;

    // Every claimed suffix leads to its format; nothing else claims ".mp3", so
    // the framework's own MP3 reader is not in the list.
    for (int i = 0; i < 5; ++i)
        for (auto& suffix : suffixes[i])
            EXPECT_EQ (formats.findFormatForFileExtension (suffix), formats.getKnownFormat (i)) << suffix;

    EXPECT_EQ (formats.getDefaultFormat(), formats.getKnownFormat (0));
}

TEST (SampleFormats, EachFormatReadsItsToneFile)
{
    ScratchFolder scratch;
    makeToneFiles (scratch.folder);
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    VornackKestrophonicAudioProcessor processor;
    auto& formats = processor.formatManager;

    for (const auto& tone : toneFiles)
    {
        SCOPED_TRACE (tone.name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (scratch.folder.getChildFile (tone.name)));

        if (! tone.readable)
        {
            EXPECT_EQ (reader, nullptr);
            continue;
        }

        ASSERT_NE (reader, nullptr);

        EXPECT_EQ (reader->getFormatName(), formats.getKnownFormat (tone.formatIndex)->getFormatName());
        EXPECT_EQ (reader->sampleRate, tone.sampleRate);
        EXPECT_EQ (reader->numChannels, (unsigned int) tone.channels);

        const auto expectedLength = (juce::int64) (tone.sampleRate * toneSeconds);
        EXPECT_GE (reader->lengthInSamples, expectedLength - tone.slack.fewer)
            << "length " << reader->lengthInSamples << ", written " << expectedLength;
        EXPECT_LE (reader->lengthInSamples, expectedLength + tone.slack.more)
            << "length " << reader->lengthInSamples << ", written " << expectedLength;

        // Read as the sampler sound does: the whole file plus four samples.
        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, length + 4);
        buffer.clear();
        ASSERT_TRUE (reader->read (&buffer, 0, length + 4, 0, true, true));

        for (int ch = 0; ch < tone.channels; ++ch)
        {
            const auto expectedFrequency = ch == 0 ? 440.0 : 660.0;
            EXPECT_NEAR (measureFrequency (buffer, ch, tone.sampleRate), expectedFrequency, expectedFrequency * 0.03)
                << "channel " << ch;

            const auto middle = buffer.getMagnitude (ch, (int) (0.1 * tone.sampleRate), (int) (0.3 * tone.sampleRate));
            EXPECT_GT (middle, 0.3f) << "channel " << ch;
            EXPECT_LT (middle, 0.7f) << "channel " << ch;

            for (int i = length; i < length + 4; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), 0.0f) << "channel " << ch << " past the end, sample " << i;
        }
    }
}

TEST (SampleFormats, BrokenFilesOfEveryClaimedSuffixGiveNoReader)
{
    ScratchFolder scratch;
    makeToneFiles (scratch.folder);
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    VornackKestrophonicAudioProcessor processor;
    auto& formats = processor.formatManager;

    // For each suffix, a real file of that kind and where to cut it so that
    // it ends inside its header. The AIFF cut comes before the "COMM" chunk:
    // the framework's AIFF reader takes a file that ends just after that
    // chunk's frame count and sample rate, and answers silence for the
    // missing sound data, which is no fault of the file's format.
    //
    // Under Wine, the files of the last format that are cut inside their
    // header are left out: Wine 8's Windows Media runtime, over GStreamer, now
    // and then never returns from opening one (seen with an ASF file cut after
    // 32 bytes, once in some thirty runs). That is Wine's fault; on Windows and
    // on Linux those cases run.
    const struct { const char* suffix; const char* source; size_t cut; bool lastFormat; } kinds[] = {
        { ".wav",  "tone.wav",              32, false },
        { ".aiff", "tone.aiff",             16, false },
        { ".flac", "tone.flac",             32, false },
        { ".ogg",  "tone.ogg",              32, false },
        { ".mp3",  "tone-stereo-44100.mp3", 32, true },
        { ".wma",  "tone-mono-22050.wma",   32, true },
        { ".wmv",  "tone-mono-22050.wma",   32, true },
        { ".asf",  "tone-mono-22050.wma",   32, true },
        { ".wm",   "tone-mono-22050.wma",   32, true },
    };
    const bool cutHeadersHangTheRuntime = runsUnderWine();

    juce::MemoryBlock text;
    for (int i = 0; i < 200; ++i)
        text.append ("This is not audio, only text. ", 30);

    juce::MemoryBlock noise (16384);
    juce::Random random (20261213);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    for (const auto& kind : kinds)
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (scratch.folder.getChildFile (kind.source).loadFileAsData (whole));

        const struct { const char* what; juce::MemoryBlock data; bool cut; } broken[] = {
            { "empty",            {},    false },
            { "text",             text,  false },
            { "noise",            noise, false },
            { "header cut short", juce::MemoryBlock (whole.getData(), kind.cut), true },
        };

        for (const auto& b : broken)
        {
            if (b.cut && kind.lastFormat && cutHeadersHangTheRuntime)
                continue;

            SCOPED_TRACE (juce::String (kind.suffix) + ", " + b.what);
            const auto file = scratch.folder.getChildFile (juce::String ("broken-") + b.what + kind.suffix);
            ASSERT_TRUE (file.replaceWithData (b.data.getData(), b.data.getSize()));

            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            EXPECT_EQ (reader, nullptr);
        }
    }

    // The same broken contents through the stream path, which hands the
    // stream to every format in turn.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (noise, false)));
    EXPECT_EQ (reader, nullptr);
}
