#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers the formats that sample files are read with, in this order:
    WAV (".wav", ".bwf"), AIFF (".aiff", ".aif"), FLAC (".flac"), Ogg-Vorbis
    (".ogg"), and last a reader of MPEG audio and Windows Media files (".mp3",
    ".wmv", ".asf", ".wm", ".wma"). On Windows that last one is the framework's
    Windows Media reader; elsewhere it is FfmpegAudioFormat.

    A caller that reads no more than the first maxSecondsRead seconds and
    extraFramesRead frames of any file says so, and a reader that decodes a
    whole file when it opens it (FfmpegAudioFormat) then decodes only that much
    and stops; the readers that decode as they are read need no such bound. The
    default, 0 seconds, sets no bound.
*/
void registerSampleFormats (juce::AudioFormatManager& formatManager,
                            double maxSecondsRead = 0.0, int extraFramesRead = 0);
