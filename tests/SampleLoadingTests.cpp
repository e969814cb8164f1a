/*
 * Checks how the processor turns its "filenames" setting into sampler sounds: each test writes WAV
 * files through the fixture, sets a line-feed-separated list, loads it and inspects the synth's
 * sounds. The helpers read a sound back by index, list the notes it answers to and build the
 * expected arithmetic series. Between them the cases cover how a file's index and the token count
 * decide its notes and root note, which files are skipped, when prepareToPlay and program changes
 * load, how a load that finds another running defers, and that a note keeps playing a replaced
 * sound.
 */
#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{

juce::SamplerSoundLog& soundAt (VornackKestrophonicAudioProcessor& p, int index)
{
    // A dynamic_cast to a reference throws std::bad_cast when the sound is of another type, so a
    // wrong type fails the test instead of being read as a SamplerSoundLog.
    return dynamic_cast<juce::SamplerSoundLog&> (*p.synth.getSound (index));
}

std::vector<int> notesOf (juce::SamplerSoundLog& sound)
{
    std::vector<int> notes;
    // Probes -1 and 128 as well, one past each end of the MIDI range, so a sound that answers
    // notes outside 0 to 127 shows up in the list.
    for (int n = -1; n <= 128; ++n)
        if (sound.appliesToNote (n))
            notes.push_back (n);
    return notes;
}

// For example, series (0, 2, 126) gives 0, 2, ..., 124 and series (1, 2, 126) gives 1, 3, ...,
// 125.
std::vector<int> series (int first, int step, int endExclusive)
{
    std::vector<int> v;
    for (int n = first; n < endExclusive; n += step)
        v.push_back (n);
    return v;
}

class SampleLoading : public ::testing::Test
{
protected:
    SampleFileFixture files;
    VornackKestrophonicAudioProcessor processor;

    // The default of 4800 samples at 48 kHz is a tenth of a second of mono audio.
    juce::String path (const juce::String& name, int numSamples = 4800)
    {
        return files.writeWav (name, 48000.0, 1, numSamples).getFullPathName();
    }

    // Forcing is the default so that each case reloads even while sounds from the case before are
    // still held.
    void load (const juce::String& filenames, bool force = true)
    {
        processor.setSetting ("filenames", filenames);
        processor.loadSamples (force);
    }
};

TEST_F (SampleLoading, NotesAndRootNotesFollowTheIndexAndTheTokenCount)
{
    const auto a = path ("a.wav"), b = path ("b.wav"), c = path ("c.wav");
    const auto missing = files.folder.getChildFile ("missing.wav").getFullPathName();
    const auto junk = files.writeJunk ("junk.wav").getFullPathName();

    struct Expected { int rootNote; std::vector<int> notes; };
    struct Case { const char* what; juce::String filenames; std::vector<Expected> sounds; };

    // With n tokens, the file at index i gets root note 60 - i and notes i, i + n, ... below 128 -
    // n; for three tokens, index 2 gets root 58 and notes 2, 5, ..., 122. Missing, unreadable,
    // one-character and empty tokens, and the empty token after a trailing line feed, add no sound
    // but still count in n and keep the indices after them.
    const Case cases[] = {
        { "one file", a, { { 60, series (0, 1, 128) } } },
        { "two files", a + "\n" + b, { { 60, series (0, 2, 126) }, { 59, series (1, 2, 126) } } },
        { "three, the second missing", a + "\n" + missing + "\n" + c,
          { { 60, series (0, 3, 125) }, { 58, series (2, 3, 125) } } },
        { "three, the second unreadable", a + "\n" + junk + "\n" + c,
          { { 60, series (0, 3, 125) }, { 58, series (2, 3, 125) } } },
        { "trailing line feed", a + "\n", { { 60, series (0, 2, 126) } } },
        { "one-character token", a + "\nx\n" + c, { { 60, series (0, 3, 125) }, { 58, series (2, 3, 125) } } },
        { "empty token", a + "\n\n" + c, { { 60, series (0, 3, 125) }, { 58, series (2, 3, 125) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.filenames);

        ASSERT_EQ (processor.synth.getNumSounds(), (int) c.sounds.size());

        for (int i = 0; i < (int) c.sounds.size(); ++i)
        {
            auto& sound = soundAt (processor, i);
            EXPECT_EQ (sound.midiRootNote, c.sounds[(size_t) i].rootNote) << "sound " << i;
            EXPECT_EQ (notesOf (sound), c.sounds[(size_t) i].notes) << "sound " << i;
        }

        // The loading flag must be clear once loadSamples returns, or the next load would find it
        // set and defer.
        EXPECT_FALSE (processor.loading.load());
    }
}

TEST_F (SampleLoading, ADoubleQuoteIsAnOrdinaryCharacterOfAPath)
{
    // Every line feed ends a path, quotes or not; a path may hold a quote.
    const auto a = path ("a.wav");
    const auto quoted = path ("say \"hi\".wav");
    const auto b = path ("b.wav");

    // Windows takes no quote in a file name: there the quoted path names no
    // file and is skipped like any unreadable one, its index kept.
    const bool quotesInNames = juce::File (quoted).existsAsFile();

    struct Case { const char* what; juce::String filenames; std::vector<int> rootNotes; };

    // Splitting on every line feed gives the tokens "x, y and a here, so only a loads, at index 2
    // with root 58.
    const Case cases[] = {
        { "a quoted stretch does not join lines", "\"x\ny\"\n" + a, { 58 } },
        { "a path with quotes loads, and so do the paths after it", quoted + "\n" + b,
          quotesInNames ? std::vector<int> { 60, 59 } : std::vector<int> { 59 } },
        { "an unmatched quote loses nothing", a + "\n\"\n" + b + "\n" + quoted,
          quotesInNames ? std::vector<int> { 60, 58, 57 } : std::vector<int> { 60, 58 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.filenames);

        ASSERT_EQ (processor.synth.getNumSounds(), (int) c.rootNotes.size());

        for (int i = 0; i < (int) c.rootNotes.size(); ++i)
            EXPECT_EQ (soundAt (processor, i).midiRootNote, c.rootNotes[(size_t) i]) << "sound " << i;
    }
}

TEST_F (SampleLoading, FilesThatGetNoNoteAreNotLoaded)
{
    // With n tokens, the file at index i plays notes i, i + n, ... below 128 - n:
    // from index 128 - n on, none. Such files are not even opened.
    const auto a = path ("a.wav", 64);

    struct Case { int count; int loaded; };

    // For 65 copies the notes must lie below 63, so indices 0 to 62 get notes and 63 sounds load.
    // For 64 copies the limit is 64 and all 64 load. From 128 copies on, no index gets a note.
    for (const auto& c : { Case { 63, 63 }, Case { 64, 64 }, Case { 65, 63 }, Case { 100, 28 }, Case { 127, 1 },
                           Case { 128, 0 }, Case { 1000, 0 } })
    {
        SCOPED_TRACE (c.count);
        juce::StringArray list;
        for (int i = 0; i < c.count; ++i)
            list.add (a);

        load (list.joinIntoString ("\n"));

        ASSERT_EQ (processor.synth.getNumSounds(), c.loaded);

        for (int i = 0; i < c.loaded; ++i)
        {
            EXPECT_EQ (notesOf (soundAt (processor, i)), series (i, c.count, 128 - c.count)) << i;
            // The root note falls by one per index even below zero: with 63 loaded, index 62 has
            // root -2.
            EXPECT_EQ (soundAt (processor, i).midiRootNote, 60 - i) << i;
        }
    }
}

TEST_F (SampleLoading, PrepareToPlayLoadsOnlyWhileNoSoundIsLoaded)
{
    const auto a = path ("a.wav"), b = path ("b.wav");

    processor.setSetting ("filenames", a);
    // No sound is loaded yet, so prepareToPlay loads the list and sets the synth's sample rate.
    processor.prepareToPlay (44100.0, 256);
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (processor.synth.getSampleRate(), 44100.0);

    processor.setSetting ("filenames", a + "\n" + b);
    // A sound is already held, so this call only updates the sample rate and the second file is
    // not loaded.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.synth.getNumSounds(), 1) << "sounds loaded: no new load";
    EXPECT_EQ (processor.synth.getSampleRate(), 48000.0);

    for (int index : { 0, 5, -1 })
    {
        // Any index, including 5 and -1, forces a load of the current list.
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.synth.getNumSounds(), 2) << "program selection forces a load, index " << index;
    }
}

TEST_F (SampleLoading, AnEmptyListKeepsTheSounds)
{
    load (path ("a.wav"));
    ASSERT_EQ (processor.synth.getNumSounds(), 1);

    load ("");
    EXPECT_EQ (processor.synth.getNumSounds(), 1);

    // The count of 1 below shows that the load's read of the missing key inserts it; the empty
    // value that results still leaves the sounds untouched.
    processor.settings.erase ("filenames");
    processor.loadSamples (true);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (processor.settings.count ("filenames"), (size_t) 1) << "the read creates the key";
}

TEST_F (SampleLoading, AFileWithoutSamplesIsNotAdded)
{
    // A zero-sample file at index 0 adds no sound, but a keeps index 1 and so root 59.
    const auto empty = files.writeWav ("empty.wav", 48000.0, 1, 0).getFullPathName();
    const auto a = path ("a.wav");

    load (empty + "\n" + a);

    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (soundAt (processor, 0).midiRootNote, 59);
}

TEST_F (SampleLoading, ALoadThatFindsAnotherRunningReturnsAndKeepsAForcedRequest)
{
    const auto a = path ("a.wav");
    processor.setSetting ("filenames", a);
    processor.reloadRequested = false;

    // Setting the flag by hand makes loadSamples see a load in progress.
    processor.loading = true; // another thread is loading
    processor.loadSamples (false);
    EXPECT_FALSE (processor.reloadRequested.load());
    // The forced call does not load either; it only records that a reload is owed.
    processor.loadSamples (true);
    EXPECT_TRUE (processor.reloadRequested.load()) << "the forced load is owed";
    EXPECT_EQ (processor.synth.getNumSounds(), 0);

    processor.loading = false;
    processor.loadSamples (true);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
}

TEST_F (SampleLoading, NewSoundsCarryTheCurrentSettings)
{
    // Sounds built by a load take gain, pan and playback rate from the current parameter values;
    // the expected numbers are what these settings give for a 48 kHz file.
    processor.params[0]->setValueNotifyingHost (1.0f);
    processor.params[1]->setValueNotifyingHost (0.0f);
    load (path ("a.wav"));

    auto& sound = soundAt (processor, 0);
    EXPECT_NEAR (sound.gain.load(), 79.43282f, 1.0e-3f);
    EXPECT_EQ (sound.pan.load(), -1.0f);
    EXPECT_EQ (sound.playbackRate.load(), 96000.0f);
}

TEST_F (SampleLoading, ANoteSoundingWhenALoadStartsPlaysOnWithTheOldSample)
{
    // A one-second file at level 0.5, so the note is still sounding after the reload.
    processor.setSetting ("filenames", files.writeWav ("long.wav", 48000.0, 1, 48000, 0.0, 0.5f).getFullPathName());
    processor.prepareToPlay (48000.0, 256);
    // Cleared so that the test starts with no forced load owed.
    processor.reloadRequested = false;
    processor.params[12]->setValueNotifyingHost (1.0f); // probability
    processor.params[11]->setValueNotifyingHost (0.0f); // velocity to probability
    processor.params[10]->setValueNotifyingHost (0.0f); // velocity to sample start

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Note 60 at full velocity matches the root of the only sound, at index 0.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    auto* voice = processor.synth.getVoice (0);
    ASSERT_TRUE (voice->isVoiceActive());
    auto* oldSound = voice->getCurrentlyPlayingSound().get();

    load (path ("short.wav", 480));
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    // The load replaced the sound in the synth, while the voice still points at the old one.
    EXPECT_NE (processor.synth.getSound (0).get(), oldSound);

    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (voice->isVoiceActive());
    EXPECT_EQ (voice->getCurrentlyPlayingSound().get(), oldSound);
    // Nonzero output shows that the voice still reads the old sound's samples after the reload.
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);

    // Held by the voice and by the loader's retired list, never freed by the voice.
    EXPECT_EQ (oldSound->getReferenceCount(), 2);
    // Without tail-off the voice stops at once and drops its reference, which leaves only the
    // retired list's.
    processor.synth.allNotesOff (0, false);
    EXPECT_FALSE (voice->isVoiceActive());
    EXPECT_EQ (oldSound->getReferenceCount(), 1);
    // A load after the note has ended still gives one sound, now that the old sound is held only
    // by the retired list.
    load (path ("short.wav", 480));
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
}

} // namespace
