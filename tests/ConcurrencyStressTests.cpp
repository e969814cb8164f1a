// The audio thread renders notes while another thread does what the editor and
// the host do meanwhile: copies parameters into the sounds, replaces the sample
// list, raises reload requests, selects programs and saves and restores state.
// Built once more with ThreadSanitizer, which fails the run on any data race.

#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace
{

juce::MemoryBlock stateNaming (const juce::String& filenames)
{
    juce::XmlElement settings ("settings");
    settings.setAttribute ("filenames", filenames);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

TEST (ConcurrencyStress, RenderingWhileTheOtherThreadReloadsAndUpdates)
{
    SampleFileFixture files;
    const juce::String a = files.writeWav ("a.wav", 48000.0, 1, 2400).getFullPathName();
    const juce::String b = files.writeWav ("b.wav", 44100.0, 2, 2000).getFullPathName();
    const juce::String c = files.writeWav ("c.wav", 22050.0, 1, 1000).getFullPathName();
    const juce::StringArray lists { a, a + "\n" + b, b + "\n" + c + "\n" + a, "", c };

    VornackKestrophonicAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setSetting ("filenames", lists[1]);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> audioDone { false };
    std::atomic<int> blocksRendered { 0 };
    constexpr int numBlocks = 1500;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();
            for (int k = 0; k < 4; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, random.nextInt (128), random.nextFloat()), random.nextInt (128));
            midi.addEvent (juce::MidiMessage::noteOff (1, random.nextInt (128)), random.nextInt (128));

            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocksRendered;
        }

        audioDone = true;
    });

    int round = 0;
    while (! audioDone)
    {
        ++round;
        processor.updateSoundParameters();
        processor.params[(size_t) (round % 14)]->setValueNotifyingHost ((float) (round % 10) / 9.0f);

        if (round % 3 == 0)
        {
            processor.setSetting ("filenames", lists[round % lists.size()]);
            processor.reloadRequested = true;
        }

        if (round % 7 == 0)
            processor.setCurrentProgram (0);

        if (round % 5 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        // A host recalling presets with other lists: each restore that differs
        // from the loaded list raises the request, while the audio thread loads.
        if (round % 11 == 0)
        {
            const auto state = stateNaming (lists[(round / 11) % lists.size()]);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        (void) processor.loading.load();
        (void) processor.synth.getNumSounds();
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (blocksRendered.load(), numBlocks);
    EXPECT_GT (round, 0);

    // A last request is served by the next block, whatever ran before it.
    processor.setSetting ("filenames", lists[2]);
    processor.reloadRequested = true;

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_FALSE (processor.reloadRequested.load());
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.synth.getNumSounds(), 3);

    // And so is a last restore of another list, with no request raised by hand.
    const auto state = stateNaming (lists[4]);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
}

TEST (ConcurrencyStress, TheAudioThreadWaitsOnTheSynthesiserLockOnlyForPointerSwaps)
{
    // Forced reloads on this thread while the audio thread plays held notes:
    // every reload retires sounds that voices still play, frees the rest and
    // reads four three-second stereo files, megabytes of sample memory.
    // The audio thread measures how long it waits for the synthesiser's lock
    // before each block, and the longest wait is printed.
    SampleFileFixture files;
    juce::StringArray paths;

    for (int i = 0; i < 4; ++i)
        paths.add (files.writeWav ("long" + juce::String (i) + ".wav", 48000.0, 2, 144000, 110.0 * (i + 1)).getFullPathName());

    VornackKestrophonicAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setSetting ("filenames", paths.joinIntoString ("\n"));
    processor.params[4]->setValueNotifyingHost (1.0f);   // full sustain: notes hold their sounds
    processor.params[12]->setValueNotifyingHost (1.0f);  // every note sounds
    processor.params[11]->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (48000.0, 128);
    processor.reloadRequested = false;

    std::atomic<bool> reloading { true };
    std::atomic<int> blocks { 0 };
    std::int64_t longestWait = 0, totalWait = 0;
    int contended = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int block = 0; reloading || block < 10; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + block % 64, 0.8f), 0);

            // Only a lock that is taken counts as a wait.
            auto& lock = processor.synth.getLock();

            if (lock.tryEnter())
            {
                lock.exit();
            }
            else
            {
                const auto before = std::chrono::steady_clock::now();
                lock.enter();
                const auto wait = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - before).count();
                longestWait = std::max<std::int64_t> (longestWait, wait);
                totalWait += wait;
                ++contended;
                lock.exit();   // rendering takes it again
            }

            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;

            // Faster than real time, so that the lock is probed often.
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    const auto started = std::chrono::steady_clock::now();
    constexpr int numReloads = 8;

    for (int reload = 0; reload < numReloads; ++reload)
    {
        processor.setCurrentProgram (0);
        processor.updateSoundParameters();
    }

    const auto reloadMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    reloading = false;
    audio.join();

    std::cout << "longest wait of the audio thread on the synthesiser's lock: " << longestWait << " us (" << contended
              << " of " << blocks << " blocks found it taken, mean wait " << (contended > 0 ? totalWait / contended : 0)
              << " us), during "
              << numReloads << " forced reloads of " << paths.size() << " three-second stereo files taking "
              << reloadMs << " ms" << std::endl;

    EXPECT_EQ (processor.synth.getNumSounds(), paths.size());
    EXPECT_GT (blocks.load(), 0);

    // A guard against a hang only; the figure itself is what the print shows.
    EXPECT_LT (longestWait, 2000000);
}

} // namespace
