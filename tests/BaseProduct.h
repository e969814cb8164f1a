#pragma once

#include "AudioProcessorVornack.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

/** A product that keeps the base layer's behaviour and opens its members to the
    tests. Its hooks record what the per-frame frame hands them; its frame hook
    adds fixed offsets, so a test can tell the output of the hook from its input.
*/
class BaseProduct : public juce::AudioProcessorVornack
{
public:
    explicit BaseProduct (std::initializer_list<const char*> parameterIDs = { "one", "two" })
    {
        for (auto* id : parameterIDs)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID (id, 0), id, 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Base"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    void updateParameters() override
    {
        updateFrames.push_back (framesProcessed + 1);

        if (onUpdate != nullptr)
            onUpdate();
    }

    std::pair<float, float> processStereoSample (std::pair<float, float> frame) override
    {
        ++framesProcessed;

        if (recordFrames)
            frames.push_back (frame);

        return { frame.first + leftOffset, frame.second + rightOffset };
    }

    void prepareBlock (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        preparedLengths.push_back (numSamples);
        preparedBufferLengths.push_back (buffer.getNumSamples());
    }

    /** Records every state block it is given, then reads it as the base does. */
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        loadedBlocks.emplace_back (data, (size_t) sizeInBytes);
        AudioProcessorVornack::setStateInformation (data, sizeInBytes);
    }

    void parameterValueChanged (int index, float value) override
    {
        ++valueChangedCalls;
        AudioProcessorVornack::parameterValueChanged (index, value);
    }

    /** Main buses with the given channel counts, enabled; 0 leaves a bus disabled. */
    void setMainBusChannels (int numInputs, int numOutputs)
    {
        BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
        setBusesLayout (layout);
    }

    int valueChangedCalls = 0;
    std::vector<juce::MemoryBlock> loadedBlocks;

    std::int64_t framesProcessed = 0;
    bool recordFrames = true;
    std::vector<std::pair<float, float>> frames;
    std::vector<std::int64_t> updateFrames;
    std::vector<int> preparedLengths;
    std::vector<int> preparedBufferLengths;
    float leftOffset = 0.0f;
    float rightOffset = 0.0f;
    std::function<void()> onUpdate;

    using AudioProcessorVornack::programs;
    using AudioProcessorVornack::currentProgram;
    using AudioProcessorVornack::lastLoadedProgram;
    using AudioProcessorVornack::programStateBlock;
    using AudioProcessorVornack::currentOversampling;
    using AudioProcessorVornack::maximumBlockSize;
    using AudioProcessorVornack::oversampler;
};
