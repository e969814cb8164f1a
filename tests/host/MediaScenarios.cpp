// Media files through the module. FFmpeg's libraries are mapped into the host's
// process only once a media file is read; where they cannot be opened, a media
// file is skipped like any unreadable file while the other files play.
//
//   KestroHost media_with_ffmpeg <VST3|VST> <module> <tone-stereo-44100.mp3>
//   KestroHost media_without_ffmpeg <VST3|VST> <module> <tone-stereo-44100.mp3>
//
// The second is run with FFmpeg's libraries hidden from dlopen (see
// HideLibraries.c). The MP3 holds half a second of 440 Hz on the left and
// 660 Hz on the right.

#include "HostSupport.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

namespace
{

/** The FFmpeg libraries mapped into this process, by file name. */
juce::StringArray mappedFfmpegLibraries()
{
    juce::StringArray names;
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
    {
        const auto name = juce::String (line).fromLastOccurrenceOf ("/", false, false);

        if (line.find ('/') != std::string::npos
            && (name.startsWith ("libavcodec") || name.startsWith ("libavformat") || name.startsWith ("libavutil")
                || name.startsWith ("libswresample") || name.startsWith ("libswscale")))
            names.addIfNotAlreadyThere (name);
    }

    return names;
}

void runMedia (Host& host, bool ffmpegPresent)
{
    const juce::File mp3 (scenarioFile);
    check (mp3.existsAsFile(), "the MP3 file " + scenarioFile + " exists");

    // Loading the module and running an instance that reads no file maps none of FFmpeg.
    {
        auto idle = host.instantiate();
        check (idle != nullptr, "an instance without files");

        if (idle != nullptr)
        {
            juce::AudioBuffer<float> block (juce::jmax (idle->getTotalNumInputChannels(), idle->getTotalNumOutputChannels()), 512);
            juce::MidiBuffer midi;
            idle->prepareToPlay (48000.0, 512);
            block.clear();
            idle->processBlock (block, midi);
            idle->releaseResources();
        }

        const auto mapped = mappedFfmpegLibraries();
        check (mapped.isEmpty(), "no FFmpeg library mapped before a media file is read, found: " + mapped.joinIntoString (", "));
    }

    const auto folder = juce::File::createTempFile ("kestro-host-media");
    folder.createDirectory();
    const auto sine = folder.getChildFile ("sine 441.wav");

    if (! writeSineWav (sine, 44100.0, 441.0, 2.0))
    {
        check (false, "the sine file is written");
        folder.deleteRecursively();
        return;
    }

    // Two files: the WAV plays the even notes from root 60, the MP3 the odd
    // notes from root 59.
    const auto state = makePluginState ({ { "filenames", sine.getFullPathName() + "\n" + mp3.getFullPathName() } });
    const double rate = 48000.0;

    const auto wav = playNote (host, state, 60, 0.5, rate);

    for (int ch = 0; ch < wav.getNumChannels(); ++ch)
        checkPitch (wav, ch, 441.0, 0.1, 0.5, rate, "the WAV on note 60, channel " + juce::String (ch));

    const auto media = playNote (host, state, 59, 0.5, rate);
    const auto mapped = mappedFfmpegLibraries();

    if (ffmpegPresent)
    {
        checkPitch (media, 0, 440.0, 0.1, 0.4, rate, "the MP3 on note 59, left");
        checkPitch (media, 1, 660.0, 0.1, 0.4, rate, "the MP3 on note 59, right");
        check (mapped.joinIntoString (" ").contains ("libavcodec.so."),
               "FFmpeg mapped once the MP3 was read, found: " + mapped.joinIntoString (", "));
    }
    else
    {
        check (media.getNumChannels() > 0 && media.getMagnitude (0, media.getNumSamples()) == 0.0f,
               "the MP3 is skipped: note 59 is silent");
        check (mapped.isEmpty(), "no FFmpeg library mapped, found: " + mapped.joinIntoString (", "));
    }

    folder.deleteRecursively();
}

HostScenario withFfmpeg { "media_with_ffmpeg", [] (Host& host) { runMedia (host, true); } };
HostScenario withoutFfmpeg { "media_without_ffmpeg", [] (Host& host) { runMedia (host, false); } };

} // namespace
