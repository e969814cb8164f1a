/*
 * Exposes FFmpeg decoding as a read-only juce::AudioFormat. The constructor keeps the seconds and
 * frames bound, and createReaderFor passes it, with the default cap on values kept, to a reader
 * that decodes the whole stream as it is built; the format returns that reader only when it
 * decoded at least one frame.
 */
#include "FfmpegAudioFormat.h"

#include "FfmpegAudioFormatReader.h"

#include <memory>

FfmpegAudioFormat::FfmpegAudioFormat (double maxSecondsToKeep, int extraFramesToKeep)
    : juce::AudioFormat ("FFmpeg Media", juce::StringArray { ".mp3", ".wmv", ".asf", ".wm", ".wma" }),
      maxSeconds (maxSecondsToKeep), extraFrames (extraFramesToKeep)
{
}

FfmpegAudioFormat::~FfmpegAudioFormat() = default;

juce::Array<int> FfmpegAudioFormat::getPossibleSampleRates()    { return {}; }
juce::Array<int> FfmpegAudioFormat::getPossibleBitDepths()      { return {}; }
bool FfmpegAudioFormat::canDoStereo()                           { return true; }
bool FfmpegAudioFormat::canDoMono()                             { return true; }
bool FfmpegAudioFormat::isCompressed()                          { return true; }

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegAudioFormatReader> (sourceStream, getFormatName(),
                                                             FfmpegAudioFormatReader::maxDecodedSamples,
                                                             maxSeconds, extraFrames);

    // A reader that decoded nothing is deleted when the unique_ptr leaves scope. Clearing input
    // first keeps the caller's stream alive when the caller keeps its ownership.
    if (reader->hasAudio())
        return reader.release();

    // The reader owns its stream and would delete it with itself.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* FfmpegAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    // Always nullptr, so no file can be written in this format.
    return nullptr;
}
