// The drop panel against the audio thread: drops replace the sample list and
// raise reload requests, and the panel reads and paints its status as often as
// it can, while the audio thread renders and loads. Built once more with
// ThreadSanitizer (see scripts/test.sh), which fails the run on any data race.

#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"
#include "WaveThumbnail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

TEST (PanelStress, PaintingAndDroppingWhileTheAudioThreadLoads)
{
    // This thread is the message thread, where the panel lives.
    juce::ScopedJuceInitialiser_GUI gui;

    SampleFileFixture files;
    const juce::StringArray drops[] = {
        { files.writeWav ("a.wav", 48000.0, 1, 4800).getFullPathName() },
        { files.writeWav ("b.wav", 44100.0, 2, 4000).getFullPathName(), files.writeJunk ("junk.wav").getFullPathName(),
          files.writeWav ("c.wav", 22050.0, 1, 2000).getFullPathName() },
    };

    VornackKestrophonicAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    WaveThumbnail panel (processor);
    panel.setSize (375, 100);
    juce::Image canvas (juce::Image::ARGB, 375, 100, true);

    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        for (int block = 0; block < 1500; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 40, 0.8f), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        audioDone = true;
    });

    int reads = 0;
    juce::StringArray kinds;

    while (! audioDone)
    {
        if (reads % 20 == 0)
            panel.filesDropped (drops[(reads / 20) % 2], 0, 0);

        const auto status = panel.getStatus();

        for (const auto* start : { "LOADING ", "(", "?", "MISSING SOME OF: ", "Drag'n'drop" })
            if (status.text.startsWith (start))
                kinds.addIfNotAlreadyThere (start);

        if (reads % 50 == 0)
        {
            juce::Graphics g (canvas);
            panel.paintEntireComponent (g, false);
        }

        ++reads;
    }

    audio.join();

    EXPECT_GT (reads, 100);
    EXPECT_TRUE (kinds.contains ("(")) << kinds.joinIntoString (", ");

    // Once the audio thread is done, the last drop's list is loaded or pending.
    processor.reloadRequested = false;
    processor.loadSamples (true);
    const auto expected = drops[((reads - 1) / 20) % 2];
    EXPECT_EQ (panel.getStatus().text, "(" + juce::String (expected.size() == 1 ? 1 : 2) + ") "
                                         + expected.joinIntoString ("\n").replace ("\\", "/"));
}

} // namespace
