// Notes through the module: a sine file named in the state, played at and away
// from its root note, its pitch measured in the rendered output.
//
//   KestroHost notes <format> <module>
//       a two-second 441 Hz mono WAV file, written here
//   KestroHost notes <format> <module> <file> <Hz> [<Hz>]
//       a file of at least half a second holding a steady tone of these
//       frequencies in its channels (one for a mono file)

#include "HostSupport.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{

/** Plays a sine file through the module: its state names the file, notes play it
    transposed from root note 60, and the rendered pitch is measured. */
void runNotes (Host& host)
{
    const auto folder = juce::File::createTempFile ("kestro-host-notes");
    folder.createDirectory();

    juce::File sine;
    std::vector<double> toneFrequencies;

    if (scenarioArguments.isEmpty())
    {
        // A 441 Hz sine, two seconds of mono at 44.1 kHz.
        sine = folder.getChildFile ("sine 441.wav");
        toneFrequencies = { 441.0 };

        if (! writeSineWav (sine, 44100.0, toneFrequencies[0], 2.0))
        {
            check (false, "the sine file is written");
            folder.deleteRecursively();
            return;
        }
    }
    else
    {
        sine = juce::File (scenarioArguments[0]);

        for (int i = 1; i < scenarioArguments.size(); ++i)
            toneFrequencies.push_back (scenarioArguments[i].getDoubleValue());

        check (sine.existsAsFile(), "the sample file " + sine.getFullPathName() + " exists");
        check (! toneFrequencies.empty(), "the frequency of the file's tone is given");

        if (! sine.existsAsFile() || toneFrequencies.empty())
        {
            folder.deleteRecursively();
            return;
        }
    }

    const auto state = makePluginState ({ { "filenames", sine.getFullPathName() } });

    // Every note plays the whole sound from its start at a fixed pitch and level:
    // no random pitch, spread or start offset, no gate, and a full sustain.
    const std::pair<const char*, float> fixedParameters[] = {
        { "Random Pitch", 0.0f },      { "Random Other", 0.0f }, { "Vel > Sample Start", 0.0f },
        { "Vel > Probability", 0.0f }, { "Probability", 1.0f },  { "Sustain Level", 1.0f },
    };

    struct Case
    {
        int note;
        double semitones;
    };

    const double hostRate = 48000.0;
    const int blockSize = 512;

    for (const auto& c : { Case { 72, 12.0 }, Case { 60, 0.0 }, Case { 55, -5.0 } })
    {
        const auto prefix = "note " + juce::String (c.note) + ": ";
        auto instance = host.instantiate (hostRate, blockSize);
        check (instance != nullptr, prefix + "instance created");

        if (instance == nullptr)
            break;

        loadOwnState (host, *instance, state);

        for (const auto& [name, value] : fixedParameters)
            check (setParameterByName (*instance, name, value), prefix + "parameter " + name);

        instance->enableAllBuses();
        instance->prepareToPlay (hostRate, blockSize);

        // Half a second; the note sounds as long as the file does: an octave up,
        // a quarter of a second from a half-second file.
        const int numBlocks = (int) (0.5 * hostRate) / blockSize;
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::AudioBuffer<float> output (2, numBlocks * blockSize);
        output.clear();

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, c.note, 1.0f), 0);

            block.clear();
            instance->processBlock (block, midi);

            for (int ch = 0; ch < juce::jmin (2, instance->getTotalNumOutputChannels()); ++ch)
                output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        instance->releaseResources();

        // Measured from a tenth of a second in, past the attack and any codec
        // delay at the start, for a tenth of a second: inside the tone even where
        // it ends soonest, a half-second file an octave up.
        for (int ch = 0; ch < juce::jmin (2, instance->getTotalNumOutputChannels()); ++ch)
        {
            const auto expected = toneFrequencies[(size_t) juce::jmin (ch, (int) toneFrequencies.size() - 1)]
                                * std::pow (2.0, c.semitones / 12.0);
            checkPitch (output, ch, expected, 0.1, 0.2, hostRate, prefix + "channel " + juce::String (ch));
        }
    }

    folder.deleteRecursively();
}

HostScenario notes { "notes", runNotes };

} // namespace
