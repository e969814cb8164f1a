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

    // The panel takes a fixed number of steps, dropping a new list now and then
    // once the audio thread has had blocks enough to load the last one; the
    // audio thread renders until the panel is done, however the two are scheduled.
    constexpr int panelSteps = 600, blocksBetweenDrops = 10;
    std::atomic<bool> panelDone { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        for (int block = 0; block < 1500 || ! panelDone; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 40, 0.8f), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocksRendered;
        }
    });

    int reads = 0, dropCount = 0, blockAtLastDrop = -blocksBetweenDrops;
    juce::StringArray kinds;

    while (reads < panelSteps || dropCount < 3)
    {
        const auto status = panel.getStatus();

        for (const auto* start : { "LOADING ", "(", "?", "MISSING SOME OF: ", "Drag'n'drop" })
            if (status.text.startsWith (start))
                kinds.addIfNotAlreadyThere (start);

        if (reads % 20 == 0 && blocksRendered - blockAtLastDrop >= blocksBetweenDrops)
        {
            panel.filesDropped (drops[dropCount++ % 2], 0, 0);
            blockAtLastDrop = blocksRendered;
        }

        if (reads % 50 == 0)
        {
            juce::Graphics g (canvas);
            panel.paintEntireComponent (g, false);
        }

        ++reads;
    }

    panelDone = true;
    audio.join();

    EXPECT_TRUE (kinds.contains ("(")) << kinds.joinIntoString (", ");

    // Once the audio thread is done, the last drop's list is loaded or pending.
    processor.reloadRequested = false;
    processor.loadSamples (true);
    const auto expected = drops[(dropCount - 1) % 2];
    EXPECT_EQ (panel.getStatus().text, "(" + juce::String (expected.size() == 1 ? 1 : 2) + ") "
                                         + expected.joinIntoString ("\n").replace ("\\", "/"));
}

} // namespace
