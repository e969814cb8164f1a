// A load reads its files into the sample memory of the sounds it replaces, where
// no voice plays them any more: the same list loaded again lands in the same
// memory, a sound that a voice still plays is never written over, and what a
// file reads into reused memory is what it reads into new memory.

#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

juce::SamplerSoundLog& soundAt (VornackKestrophonicAudioProcessor& p, int index)
{
    return dynamic_cast<juce::SamplerSoundLog&> (*p.synth.getSound (index));
}

/** Sample memory blocks the processor's loads have allocated anew so far. */
int blocksAllocated (const VornackKestrophonicAudioProcessor& p)
{
    return p.getSampleMemoryPool().getNumBlocksAllocated();
}

/** Where each sound's samples start, in list order. (An address alone does not
    prove reuse: a new block may get the address of one freed just before.) */
std::vector<const float*> sampleMemory (VornackKestrophonicAudioProcessor& p)
{
    std::vector<const float*> memory;

    for (int i = 0; i < p.synth.getNumSounds(); ++i)
        memory.push_back (soundAt (p, i).data->getReadPointer (0));

    return memory;
}

void load (VornackKestrophonicAudioProcessor& p, const juce::String& filenames)
{
    p.setSetting ("filenames", filenames);
    p.loadSamples (true);
}

/** Fails unless the two sounds hold the same samples, bit for bit. */
void expectSameSamples (juce::SamplerSoundLog& a, juce::SamplerSoundLog& b)
{
    ASSERT_EQ (a.length, b.length);
    ASSERT_EQ (a.data->getNumChannels(), b.data->getNumChannels());
    ASSERT_EQ (a.data->getNumSamples(), b.data->getNumSamples());

    for (int ch = 0; ch < a.data->getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (a.data->getReadPointer (ch), b.data->getReadPointer (ch),
                                sizeof (float) * (size_t) a.data->getNumSamples()), 0) << "channel " << ch;
}

/** Fails unless the processor's sounds hold what a new processor loads from the list. */
void expectSameAsANewLoad (VornackKestrophonicAudioProcessor& p, const juce::String& filenames)
{
    VornackKestrophonicAudioProcessor fresh;
    load (fresh, filenames);
    ASSERT_EQ (p.synth.getNumSounds(), fresh.synth.getNumSounds());

    for (int i = 0; i < fresh.synth.getNumSounds(); ++i)
    {
        SCOPED_TRACE ("sound " + std::to_string (i));
        expectSameSamples (soundAt (p, i), soundAt (fresh, i));
    }
}

/** Settings under which a note's output depends on nothing random: no random
    amounts, full sustain, every note sounds from the sample's start. */
void makeDeterministic (VornackKestrophonicAudioProcessor& p)
{
    p.params[4]->setValueNotifyingHost (1.0f);   // sustain
    p.params[7]->setValueNotifyingHost (0.0f);   // random pitch
    p.params[8]->setValueNotifyingHost (0.0f);   // random other
    p.params[10]->setValueNotifyingHost (0.0f);  // velocity to sample start
    p.params[11]->setValueNotifyingHost (0.0f);  // velocity to probability
    p.params[12]->setValueNotifyingHost (1.0f);  // probability
}

class SampleMemoryReuse : public ::testing::Test
{
protected:
    SampleFileFixture files;

    juce::String wav (const juce::String& name, int channels, int numSamples, double frequency, float level = 0.5f)
    {
        return files.writeWav (name, 48000.0, channels, numSamples, frequency, level).getFullPathName();
    }
};

TEST_F (SampleMemoryReuse, AReloadWritesIntoTheMemoryOfTheSoundsItReplaces)
{
    const auto a = wav ("a.wav", 1, 48000, 220.0), b = wav ("b.wav", 2, 24000, 330.0), c = wav ("c.wav", 1, 9000, 440.0);
    const auto a2 = wav ("a2.wav", 1, 48000, 550.0), b2 = wav ("b2.wav", 2, 24000, 660.0), c2 = wav ("c2.wav", 1, 9000, 770.0);
    const auto missing = files.folder.getChildFile ("missing.wav").getFullPathName();
    const auto list = a + "\n" + b + "\n" + c;

    // Which block of the first list's sounds each sound of the reload is
    // expected in; -1 for memory that was not one of them.
    struct Case { const char* what; juce::String filenames; std::vector<int> blocks; };

    const Case cases[] = {
        { "the same list again", list, { 0, 1, 2 } },
        { "other files of the same sizes", a2 + "\n" + b2 + "\n" + c2, { 0, 1, 2 } },
        { "the same files in another order", c + "\n" + a + "\n" + b, { 2, 0, 1 } },
        { "a missing file among them", c + "\n" + missing + "\n" + b, { 2, 1 } },
        { "one of them", b, { 1 } },
        { "one file more", list + "\n" + a2, { 0, 1, 2, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VornackKestrophonicAudioProcessor processor;
        load (processor, list);
        const auto first = sampleMemory (processor);
        ASSERT_EQ (first.size(), 3u);

        const auto allocatedBefore = blocksAllocated (processor);
        load (processor, c.filenames);
        const auto memory = sampleMemory (processor);
        ASSERT_EQ (memory.size(), c.blocks.size());
        EXPECT_EQ (blocksAllocated (processor) - allocatedBefore, (int) std::count (c.blocks.begin(), c.blocks.end(), -1));

        for (size_t i = 0; i < memory.size(); ++i)
        {
            if (c.blocks[i] >= 0)
                EXPECT_EQ (memory[i], first[(size_t) c.blocks[i]]) << "sound " << i;
            else
                EXPECT_EQ (std::find (first.begin(), first.end(), memory[i]), first.end()) << "sound " << i;
        }

        expectSameAsANewLoad (processor, c.filenames);
    }
}

TEST_F (SampleMemoryReuse, AFileReadIntoLargerReusedMemoryHoldsWhatANewLoadHolds)
{
    // The file before leaves its samples in the memory; the shorter file after
    // must hold its own samples and, behind them, silence.
    struct Case { const char* what; int channelsBefore, samplesBefore, channelsAfter, samplesAfter; };

    const Case cases[] = {
        { "a shorter mono file after a longer one", 1, 1000, 1, 600 },
        { "a mono file after a stereo one", 2, 500, 1, 600 },
        { "a stereo file after a long mono one", 1, 4000, 2, 1500 },
        { "a file of four samples after one of six", 1, 6, 1, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = wav ("before.wav", c.channelsBefore, c.samplesBefore, 0.0, 0.75f);
        const auto after = wav ("after.wav", c.channelsAfter, c.samplesAfter, 1000.0);

        VornackKestrophonicAudioProcessor processor;
        load (processor, before);
        const auto memory = sampleMemory (processor);

        const auto allocatedBefore = blocksAllocated (processor);
        load (processor, after);
        ASSERT_EQ (processor.synth.getNumSounds(), 1);
        EXPECT_EQ (sampleMemory (processor), memory) << "read into the memory of the sound before";
        EXPECT_EQ (blocksAllocated (processor), allocatedBefore);

        auto& sound = soundAt (processor, 0);
        ASSERT_EQ (sound.data->getNumChannels(), c.channelsAfter);
        ASSERT_EQ (sound.data->getNumSamples(), c.samplesAfter + juce::SamplerSoundLog::extraSamples);

        for (int ch = 0; ch < c.channelsAfter; ++ch)
            for (int i = c.samplesAfter; i < sound.data->getNumSamples(); ++i)
                EXPECT_EQ (sound.data->getSample (ch, i), 0.0f) << "channel " << ch << ", sample " << i;

        expectSameAsANewLoad (processor, after);
    }
}

TEST_F (SampleMemoryReuse, ANoteThatSoundsThroughAReloadKeepsItsSamplesUntilItEnds)
{
    // Two processors play the same note; one of them loads another list of the
    // same size while the note sounds. Its output must not change by a bit, and
    // the note's memory goes to a load only after the note has ended.
    const auto held = wav ("held.wav", 1, 48000, 220.0);
    const auto other = wav ("other.wav", 1, 48000, 0.0, -0.25f);
    const auto another = wav ("another.wav", 1, 48000, 0.0, 0.125f);

    VornackKestrophonicAudioProcessor reference, reloading;

    for (auto* p : { &reference, &reloading })
    {
        makeDeterministic (*p);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->setSetting ("filenames", held);
        p->prepareToPlay (48000.0, 256);
        p->reloadRequested = false;
    }

    juce::AudioBuffer<float> expected (2, 256), actual (2, 256);
    const auto renderBoth = [&] (const juce::MidiBuffer& midi)
    {
        auto m1 = midi, m2 = midi;
        expected.clear();
        actual.clear();
        reference.processBlock (expected, m1);
        reloading.processBlock (actual, m2);
    };

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    renderBoth (noteOn);

    auto* voice = reloading.synth.getVoice (0);
    ASSERT_TRUE (voice->isVoiceActive());
    const auto* noteMemory = sampleMemory (reloading).front();

    auto allocatedBefore = blocksAllocated (reloading);
    load (reloading, other);
    ASSERT_EQ (reloading.synth.getNumSounds(), 1);
    EXPECT_EQ (blocksAllocated (reloading) - allocatedBefore, 1) << "the only sound to replace still plays";
    EXPECT_NE (sampleMemory (reloading).front(), noteMemory) << "the playing sound's memory is not reused";
    const auto* otherMemory = sampleMemory (reloading).front();

    const juce::MidiBuffer none;
    bool sounded = false;

    for (int block = 1; block < 40; ++block)
    {
        if (block == 20)
        {
            // A second reload, while the note still sounds, frees the list loaded
            // in between and keeps the note's sound.
            allocatedBefore = blocksAllocated (reloading);
            load (reloading, another);
            EXPECT_NE (sampleMemory (reloading).front(), noteMemory);
            EXPECT_EQ (blocksAllocated (reloading), allocatedBefore);
        }

        renderBoth (none);
        ASSERT_TRUE (voice->isVoiceActive()) << "block " << block;

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (expected.getReadPointer (ch), actual.getReadPointer (ch), sizeof (float) * 256), 0)
                << "block " << block << ", channel " << ch;

        sounded = sounded || actual.getMagnitude (0, 256) > 0.0f;
    }

    EXPECT_TRUE (sounded);

    // Once the note has ended, a load of two files of that size reuses the
    // memory of the list it replaces and the memory of the note's sound.
    reloading.synth.allNotesOff (0, false);
    ASSERT_FALSE (voice->isVoiceActive());
    const auto* anotherMemory = sampleMemory (reloading).front();

    allocatedBefore = blocksAllocated (reloading);
    load (reloading, other + "\n" + another);
    EXPECT_EQ (blocksAllocated (reloading), allocatedBefore);
    auto memory = sampleMemory (reloading);
    std::sort (memory.begin(), memory.end());
    std::vector<const float*> expectedMemory { anotherMemory, noteMemory };
    std::sort (expectedMemory.begin(), expectedMemory.end());
    EXPECT_EQ (memory, expectedMemory);
    EXPECT_EQ (anotherMemory, otherMemory) << "no voice played the list loaded in between: the load after it reused its memory";
    expectSameAsANewLoad (reloading, other + "\n" + another);
}

} // namespace
