#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** One MPEG audio or ASF file decoded through FFmpeg's libraries.

    The constructor decodes the file's audio stream from the given input stream
    (through a custom I/O context, so any seekable juce::InputStream will do)
    into memory as 32-bit floats, one block per channel, and then leaves the
    stream alone; readSamples copies from memory. That makes lengthInSamples
    the exact number of decoded sample frames, after the decoder's own trimming
    of encoder delay and padding where the file records them.

    Bounds: at most maxDecodedSamples values are kept by default, counted over
    all channels (64 MiB of floats; for stereo that is almost three minutes at
    48 kHz, and ten seconds of eight channels at 192 kHz still fit). Decoding stops there and the reader presents that first part of the
    file only, with lengthInSamples set to match and wasTruncated() true. A
    reader made with a bound in seconds (maxSecondsToKeep above 0) also stops
    once it holds that many seconds and extraFramesToKeep frames more, at the
    rate of the first decoded frame: a caller that reads no further costs no
    more decoding than that, however long the file. Only
    the MPEG audio and ASF demuxers are used, the demuxer may open no other
    file or URL, and decoding runs on the calling thread alone.

    The reader owns the stream, as every juce::AudioFormatReader does, from
    construction on. When hasAudio() is false the reader is of no use: FFmpeg's
    libraries could not be opened (see FfmpegLibraries), or there was no audio
    stream, no decoder for it, or not one frame decoded.
*/
class FfmpegAudioFormatReader : public juce::AudioFormatReader
{
public:
    /** Decodes the stream, keeping at most maxSamplesToKeep values over all
        channels together, and, with maxSecondsToKeep above 0, at most that many
        seconds and extraFramesToKeep frames.
    */
    FfmpegAudioFormatReader (juce::InputStream* sourceStream, const juce::String& nameOfFormat,
                             juce::int64 maxSamplesToKeep = maxDecodedSamples,
                             double maxSecondsToKeep = 0.0, int extraFramesToKeep = 0);
    ~FfmpegAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** True when the stream decoded to at least one sample frame. */
    bool hasAudio() const noexcept                      { return lengthInSamples > 0; }

    /** True when decoding stopped at the bound before the stream ended. */
    bool wasTruncated() const noexcept                  { return truncated; }

    /** Most values kept in memory by default, over all channels together. */
    static constexpr juce::int64 maxDecodedSamples = (juce::int64) 1 << 24;

private:
    bool decodeAll();
    bool appendFrames (const float* const* source, int numFrames);

    std::vector<std::vector<float>> decoded;
    const juce::int64 maxSamples;
    const double maxSeconds;
    const int extraFrames;
    juce::int64 maxFrames = 0;
    bool truncated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FfmpegAudioFormatReader)
};
