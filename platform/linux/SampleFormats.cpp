#include "SampleFormats.h"

#include "linux/FfmpegAudioFormat.h"

void registerSampleFormats (juce::AudioFormatManager& formatManager, double maxSecondsRead, int extraFramesRead)
{
    // WAV, AIFF, FLAC and Ogg-Vorbis; the framework's own MP3 reader is built out.
    formatManager.registerBasicFormats();

    // In place of the Windows Media reader, which has no runtime here.
    formatManager.registerFormat (new FfmpegAudioFormat (maxSecondsRead, extraFramesRead), false);
}
