// Notes through the module: a sine file named in the state, played at and away
// from its root note, its pitch measured in the rendered output.

#include "HostSupport.h"

#include <cmath>
#include <iostream>

namespace
{

/** Plays a sine file through the module: its state names the file, notes play it
    transposed from root note 60, and the rendered pitch is measured. */
void runNotes (Host& host)
{
    // A 441 Hz sine, two seconds of mono at 44.1 kHz.
    const auto folder = juce::File::createTempFile ("kestro-host-notes");
    folder.createDirectory();
    const auto sine = folder.getChildFile ("sine 441.wav");
    const double fileRate = 44100.0, toneFrequency = 441.0;

    if (! writeSineWav (sine, fileRate, toneFrequency, 2.0))
    {
        check (false, "the sine file is written");
        folder.deleteRecursively();
        return;
    }

    const auto state = makePluginState ({ { "filenames", sine.getFullPathName() } });

    struct Case
    {
        int note;
        double semitones;
    };

    const double hostRate = 48000.0;

    for (const auto& c : { Case { 72, 12.0 }, Case { 60, 0.0 }, Case { 55, -5.0 } })
    {
        const auto prefix = "note " + juce::String (c.note) + ": ";

        // Half a second; the note sounds as long as the file does (over a second).
        const auto output = playNote (host, state, c.note, 0.5, hostRate);

        if (output.getNumChannels() == 0)
            break;

        const auto expected = toneFrequency * std::pow (2.0, c.semitones / 12.0);

        // Measured from a tenth of a second in, past the attack.
        const int from = (int) (0.1 * hostRate);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
        {
            const auto channel = prefix + "channel " + juce::String (ch) + " ";
            const auto level = output.getRMSLevel (ch, from, output.getNumSamples() - from);
            check (level > 0.01f, channel + "sounds (level " + juce::String (level) + ")");

            const auto measured = frequencyByZeroCrossings (output.getReadPointer (ch, from), output.getNumSamples() - from, hostRate);
            std::cout << channel << "measured " << juce::String (measured, 3) << " Hz" << std::endl;
            check (std::abs (measured / expected - 1.0) < 0.001,
                   channel + "pitch " + juce::String (measured, 3) + " Hz, expected " + juce::String (expected, 3) + " Hz");
        }
    }

    folder.deleteRecursively();
}

HostScenario notes { "notes", runNotes };

} // namespace
