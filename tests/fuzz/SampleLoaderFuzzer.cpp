// libFuzzer target: any bytes as a sample file that a state names, under every
// suffix that a format claims. The first byte picks the suffix; the rest is the
// file. It is opened as the loader opens it (SampleFileScreen, the platform's
// formats) and read into a sound as the loader reads it. Nothing may crash,
// read out of bounds or invoke undefined behaviour (AddressSanitizer and
// UndefinedBehaviorSanitizer), hang or allocate without bound (libFuzzer's
// time-out and memory limits), and a sound that loads must hold at most ten
// seconds of at most two channels at a plausible rate, every sample a number.
//
// Seeds: run with KESTRO_WRITE_SAMPLE_SEEDS=<folder> to write the tiny files of
// each format that tests/fuzz/sample-corpus holds, and exit.

#include "SampleFileScreen.h"
#include "SampleFormats.h"
#include "SamplerSoundLog.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const char* const suffixes[] = { ".wav", ".bwf", ".aiff", ".aif", ".flac", ".ogg",
                                 ".mp3", ".wma", ".wmv", ".asf", ".wm" };
constexpr int numSuffixes = (int) (sizeof (suffixes) / sizeof (suffixes[0]));

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

struct Loader
{
    Loader()
    {
        registerSampleFormats (formats, juce::SamplerSoundLog::maxSeconds, juce::SamplerSoundLog::extraSamples);
        // In memory where the system offers it: every input is written as a file.
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = base.getChildFile ("kestro-sample-fuzz-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
    }

    juce::AudioFormatManager formats;
    juce::File folder;
};

/** True when every held sample is a number. */
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}

Loader& loader()
{
    static auto* instance = new Loader();
    return *instance;
}

//==============================================================================
void writeSeed (const juce::File& folder, const juce::String& name, int suffix, const juce::MemoryBlock& file)
{
    juce::MemoryBlock seed;
    seed.append (&suffix, 1);
    seed.append (file.getData(), file.getSize());
    folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
}

int suffixIndex (const char* suffix)
{
    for (int i = 0; i < numSuffixes; ++i)
        if (std::strcmp (suffixes[i], suffix) == 0)
            return i;

    return 0;
}

/** A short file of the given format written by the framework, metadata included. */
juce::MemoryBlock writtenBy (juce::AudioFormat& format, int channels, int bits, int numSamples,
                             const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock block;
    juce::AudioBuffer<float> tone (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            tone.setSample (ch, i, 0.5f * std::sin ((float) (i * (ch + 1)) * 0.3f));

    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 8000.0, (unsigned int) channels, bits, metadata, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
    writer.reset();
    return block;
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    juce::StringPairArray wavMetadata;
    wavMetadata.set ("NumSampleLoops", "1");
    wavMetadata.set ("Loop0Start", "1");
    wavMetadata.set ("Loop0End", "5");
    wavMetadata.set ("NumCuePoints", "1");
    wavMetadata.set ("NumCueLabels", "1");
    wavMetadata.set ("CueLabel0Text", "a");
    wavMetadata.set ("NumCueRegions", "1");
    wavMetadata.set ("CueRegion0Text", "r");
    wavMetadata.set (juce::WavAudioFormat::riffInfoArtist, "x");
    wavMetadata.set (juce::WavAudioFormat::bwavDescription, "d");
    wavMetadata.set (juce::WavAudioFormat::aswgProject, "p");
    wavMetadata.set ("LowNote", "0");
    wavMetadata.set ("HighNote", "127");
    wavMetadata.set (juce::WavAudioFormat::acidBeats, "1");

    juce::StringPairArray aiffMetadata;
    aiffMetadata.set ("NumCuePoints", "1");
    aiffMetadata.set ("NumCueLabels", "1");
    aiffMetadata.set ("CueLabel0Text", "a");
    aiffMetadata.set ("NumCueNotes", "1");
    aiffMetadata.set ("CueNote0Text", "n");
    aiffMetadata.set ("NumSampleLoops", "1");

    writeSeed (folder, "wav_16_stereo", suffixIndex (".wav"), writtenBy (wav, 2, 16, 6));
    writeSeed (folder, "wav_8_mono", suffixIndex (".wav"), writtenBy (wav, 1, 8, 6));
    writeSeed (folder, "wav_24_metadata", suffixIndex (".bwf"), writtenBy (wav, 2, 24, 4, wavMetadata));
    writeSeed (folder, "wav_float", suffixIndex (".wav"), writtenBy (wav, 1, 32, 4));
    writeSeed (folder, "wav_extensible_6ch", suffixIndex (".wav"), writtenBy (wav, 6, 16, 2));
    writeSeed (folder, "aiff_16", suffixIndex (".aiff"), writtenBy (aiff, 2, 16, 6));
    writeSeed (folder, "aiff_markers", suffixIndex (".aif"), writtenBy (aiff, 1, 24, 4, aiffMetadata));
    writeSeed (folder, "flac_16", suffixIndex (".flac"), writtenBy (flac, 2, 16, 64));
    writeSeed (folder, "ogg", suffixIndex (".ogg"), writtenBy (ogg, 1, 16, 64));

    // An RF64 file and an AIFF-C file of floats, which the framework does not write.
    {
        juce::MemoryOutputStream out;
        out.write ("RF64", 4); out.writeInt (-1); out.write ("WAVE", 4);
        out.write ("ds64", 4); out.writeInt (28); out.writeInt64 (100); out.writeInt64 (8); out.writeInt64 (0); out.writeInt (0);
        out.write ("fmt ", 4); out.writeInt (16); out.writeShort (1); out.writeShort (2); out.writeInt (8000);
        out.writeInt (32000); out.writeShort (4); out.writeShort (16);
        out.write ("data", 4); out.writeInt (-1); out.writeInt64 (0x1234567812345678);
        writeSeed (folder, "rf64", suffixIndex (".wav"), out.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4); out.writeIntBigEndian (4 + 30 + 24 + 12); out.write ("AIFC", 4);
        out.write ("COMM", 4); out.writeIntBigEndian (22); out.writeShortBigEndian (1); out.writeIntBigEndian (2);
        out.writeShortBigEndian (32);
        const unsigned char rate8000[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
        out.write (rate8000, 10); out.write ("fl32", 4);
        out.write ("SSND", 4); out.writeIntBigEndian (16); out.writeIntBigEndian (0); out.writeIntBigEndian (0);
        out.writeFloatBigEndian (0.5f); out.writeFloatBigEndian (-0.5f);
        out.write ("COMT", 4); out.writeIntBigEndian (4); out.writeShortBigEndian (0); out.writeShortBigEndian (0);
        writeSeed (folder, "aifc_float_comment", suffixIndex (".aif"), out.getMemoryBlock());
    }

    // The compressed formats the platform's last reader takes, from the test fixtures.
    const auto fixtures = juce::File (KESTRO_FIXTURES_DIR);

    for (const auto& [name, suffix] : { std::pair { "tone-stereo-44100.mp3", ".mp3" },
                                        std::pair { "tone-mono-22050.wma", ".wma" },
                                        std::pair { "video-tone-mono-22050.wmv", ".wmv" } })
    {
        juce::MemoryBlock bytes;

        if (fixtures.getChildFile (name).loadFileAsData (bytes))
            writeSeed (folder, juce::String ("media_") + (suffix + 1), suffixIndex (suffix), bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const auto* seeds = std::getenv ("KESTRO_WRITE_SAMPLE_SEEDS"))
    {
        writeSeeds (juce::File (seeds));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    auto& l = loader();
    const auto file = l.folder.getChildFile (juce::String ("sample") + suffixes[data[0] % numSuffixes]);
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out.write (data + 1, size - 1);
    }

    if (auto reader = SampleFileScreen::createReaderFor (l.formats, file))
    {
        require (reader->sampleRate >= SampleFileScreen::minSampleRate && reader->sampleRate <= SampleFileScreen::maxSampleRate);

        juce::BigInteger notes;
        notes.setRange (0, 128, true);
        juce::SamplerSoundLog sound (*reader, notes, 60);

        if (sound.hasData())
        {
            require (sound.length > 0 && sound.length <= sound.sourceSampleRate * juce::SamplerSoundLog::maxSeconds);
            require (sound.data->getNumChannels() >= 1 && sound.data->getNumChannels() <= 2);
            require (sound.data->getNumSamples() == sound.length + juce::SamplerSoundLog::extraSamples);

            require (allFinite (*sound.data));
        }
    }

    file.deleteFile();
    return 0;
}
