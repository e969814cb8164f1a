#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers the formats that sample files are read with, in this order:
    WAV (".wav", ".bwf"), AIFF (".aiff", ".aif"), FLAC (".flac"), Ogg-Vorbis
    (".ogg"), and last a reader of MPEG audio and Windows Media files (".mp3",
    ".wmv", ".asf", ".wm", ".wma"). On Windows that last one is the framework's
    Windows Media reader; elsewhere it is FfmpegAudioFormat.
*/
void registerSampleFormats (juce::AudioFormatManager& formatManager);
