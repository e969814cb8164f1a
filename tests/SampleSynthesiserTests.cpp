/*
 * Checks that SampleSynthesiser picks the same voice to steal as juce::Synthesiser. Both synths
 * get identical sounds and voices, then 400 random one-event MIDI blocks for each voice count.
 * After every event, the test compares which note each voice holds. HoldingVoice never frees
 * itself on a tail-off note-off, so voices fill up and most note-ons must steal.
 */
#include "SampleSynthesiser.h"

#include <gtest/gtest.h>

namespace
{

// Answers to every note and channel, so each note-on finds a sound and only voice choice is
// tested.
struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** A voice that sounds until it is stopped without tail-off. */
struct HoldingVoice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    // A note-off with tail-off leaves the voice busy, which keeps voices scarce; only a hard stop,
    // as used when stealing, frees it.
    void stopNote (float, bool allowTailOff) override { if (! allowTailOff) clearCurrentNote(); }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
};

// Gives a synth a 48 kHz rate, one AnySound and numVoices HoldingVoices, so both synths start from
// the same state.
template <typename Synth>
void setUp (Synth& synth, int numVoices)
{
    synth.setCurrentPlaybackSampleRate (48000.0);
    synth.addSound (new AnySound());
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new HoldingVoice());
}

/** Which note each voice plays, -1 for a free voice. */
std::vector<int> notesPerVoice (juce::Synthesiser& synth)
{
    std::vector<int> notes;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());
    return notes;
}

TEST (SampleSynthesiser, StealsTheSameVoiceAsTheFramework)
{
    // With one voice, every note-on while that voice is busy must steal it.
    for (int numVoices : { 1, 2, 4, 16 })
    {
        juce::Synthesiser stock;
        SampleSynthesiser ours;
        setUp (stock, numVoices);
        setUp (ours, numVoices);
        // Called only on our synth, after its voices are added and before any block is rendered.
        ours.reserveStealingSpace();

        // Seeded with the voice count, so each run replays the same events and both synths see
        // identical MIDI.
        juce::Random random (numVoices);
        juce::AudioBuffer<float> buffer (2, 64);

        for (int event = 0; event < 400; ++event)
        {
            juce::MidiBuffer midi;
            // Notes 30 to 69 keep repeats common; kinds 0-5 give note-on (60%), 6-8 note-off
            // (30%), 9 a sustain-pedal change (10%).
            const auto note = 30 + random.nextInt (40);
            const auto kind = random.nextInt (10);

            if (kind < 6)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            else if (kind < 9)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.nextBool() ? 127 : 0), 0);

            // Both synths share one buffer; HoldingVoice writes nothing, so its contents never
            // matter.
            stock.renderNextBlock (buffer, midi, 0, 64);
            ours.renderNextBlock (buffer, midi, 0, 64);

            // Checked after every event, so the first divergence is reported with its voice count
            // and event index.
            ASSERT_EQ (notesPerVoice (ours), notesPerVoice (stock)) << numVoices << " voices, event " << event;
        }
    }
}

} // namespace
