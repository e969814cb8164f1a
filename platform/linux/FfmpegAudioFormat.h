#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads MPEG audio (".mp3") and Advanced Systems Format (".wma", ".wmv",
    ".asf", ".wm") files through FFmpeg's libraries, in the place that the
    Windows Media reader takes on Windows.

    A reader comes back only when the file holds an audio stream that decodes to
    at least one sample frame; see FfmpegAudioFormatReader for what it holds.
    FFmpeg's libraries are opened when the first file is read; where they are
    missing no reader comes back, so such files are skipped like unreadable ones.
    Writing is not supported.

    A format made with a bound (maxSecondsToKeep above 0) gives readers that
    decode a file's first maxSecondsToKeep seconds and extraFramesToKeep frames
    at most, and stop there, for callers that read no further.
*/
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    explicit FfmpegAudioFormat (double maxSecondsToKeep = 0.0, int extraFramesToKeep = 0);
    ~FfmpegAudioFormat() override;

    //==============================================================================
    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    //==============================================================================
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

private:
    const double maxSeconds;
    const int extraFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FfmpegAudioFormat)
};
