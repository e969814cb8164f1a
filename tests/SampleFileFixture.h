#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

/** A folder of generated sample files that is removed with the fixture. */
class SampleFileFixture
{
public:
    SampleFileFixture()
        : folder (juce::File::createTempFile ("kestro-samples"))
    {
        folder.createDirectory();
    }

    ~SampleFileFixture() { folder.deleteRecursively(); }

    /** A 16-bit WAV of a sine (or of a constant level when frequency is 0). */
    juce::File writeWav (const juce::String& name, double rate, int channels, int numSamples,
                         double frequency = 440.0, float level = 0.5f) const
    {
        auto file = folder.getChildFile (name);
        file.deleteFile();

        juce::AudioBuffer<float> buffer (channels, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, frequency > 0.0 ? level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)
                                                         : level);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0));

        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        }

        return file;
    }

    /** A file that no reader accepts. */
    juce::File writeJunk (const juce::String& name) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText ("not audio at all");
        return file;
    }

    const juce::File folder;
};
