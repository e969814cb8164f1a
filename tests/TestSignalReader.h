#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** An in-memory reader whose samples come from a function of channel and
    index, so that tests can describe long or many-channel files without
    building them. Delivers silence beyond its length, as the file readers do.
*/
class TestSignalReader : public juce::AudioFormatReader
{
public:
    using Signal = std::function<float (int channel, std::int64_t index)>;

    TestSignalReader (double rate, unsigned int channels, std::int64_t numSamples, Signal signalToUse)
        : AudioFormatReader (nullptr, "Test signal"), signal (std::move (signalToUse))
    {
        sampleRate = rate;
        numChannels = channels;
        lengthInSamples = numSamples;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;

            for (int j = 0; j < numSamples; ++j)
            {
                const auto index = startSampleInFile + j;
                dest[j] = index >= 0 && index < lengthInSamples ? signal (c, index) : 0.0f;
            }
        }

        return true;
    }

private:
    Signal signal;
};

/** A WAV file in memory, 32-bit float, from per-channel sample lists. */
inline juce::MemoryBlock makeWav (const std::vector<std::vector<float>>& channels, double rate)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    const auto numSamples = channels.empty() ? 0 : (int) channels.front().size();

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), rate,
                             (unsigned int) channels.size(), 32, {}, 0));

    if (writer != nullptr && numSamples > 0)
    {
        std::vector<const float*> pointers;

        for (auto& c : channels)
            pointers.push_back (c.data());

        writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), numSamples);
    }

    writer.reset(); // finishes the header
    return block;
}

/** A reader over a WAV file in memory, or null when the data is not one. */
inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::MemoryBlock& block)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (block, false), true));
}
