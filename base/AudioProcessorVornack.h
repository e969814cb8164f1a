#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

/** The maker's processor base: named text settings that travel with the saved
    state, a parameter-change flag, simple programs and an oversampled per-frame
    processing frame for products that keep the base processing.
*/
class AudioProcessorVornack : public AudioProcessor,
                              public AudioProcessorParameter::Listener
{
public:
    AudioProcessorVornack();
    ~AudioProcessorVornack() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (AudioBuffer<float>&, MidiBuffer&) override;
    using AudioProcessor::processBlock;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    /** Adds the program "Default", which names nothing, when the list is empty. */
    void ensureDefaultProgram();

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Called by the per-frame frame after a parameter change. */
    virtual void updateParameters() = 0;
    /** Processes one stereo frame of the per-frame frame. */
    virtual std::pair<float, float> processStereoSample (std::pair<float, float> frame) = 0;
    /** Called once per block before the frames, at the oversampled length. */
    virtual void prepareBlock (AudioBuffer<float>&, int /*numSamples*/) {}

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void setSetting (String key, String value);
    void addParameterListeners();

    /** The pieces of a text between the delimiters, read as std::getline reads
        them: an empty piece before a leading delimiter and between two adjacent
        ones, none after a trailing one and none at all for an empty text. */
    static std::vector<std::string> splitString (const std::string& text, char delimiter);

    /** The build number that a save records as "pluginversion": the VST 2.4
        module's when the processor runs in the VST 2.4 client, otherwise the VST3
        module's, also outside any plug-in client. */
    int getBuildNumber() const;

    //==============================================================================
    std::atomic<double> workingSampleRate { 96000.0 };
    std::int32_t sampleCounter = 0;
    std::atomic<bool> paramsChanged { true };
    std::atomic<std::int32_t> samplesSinceParamChange { 0 };

    std::map<String, String> settings;
    /** Guards `settings` wherever two threads may meet on it: the message thread's
        state calls and file drops, and a sample load on the audio thread. Held only
        around map access, never while files are read. */
    CriticalSection settingsLock;

protected:
    /** Where a save takes the user name, the UTC time stamp and the host program's
        path that it records. They ask the platform; a test may pin them. */
    virtual String getStateUserName() const;
    virtual String getStateTimeStamp() const;
    virtual String getStateHostPath() const;

    std::vector<std::pair<String, String>> programs;
    std::int32_t currentProgram = 0;
    std::int32_t lastLoadedProgram = -1;
    MemoryBlock programStateBlock { 65536 };

    float currentOversampling = 1.0f;
    std::int64_t maximumBlockSize = 32768;
    std::unique_ptr<dsp::Oversampling<float>> oversampler;

    /** Rebuilds the oversampler when the wanted factor has changed, or when a block
        brings more channels than it was built for. */
    void updateOversampling (int numChannels);

public:
    std::int32_t oversamplingFactor = 1;

private:
    bool listenersAdded = false;

    // What the current oversampler was built for: its channels, the host samples
    // it takes at most per pass, and its factor.
    int oversamplerChannels = 0;
    int oversamplerBlockSize = 0;
    int oversamplerFactor = 1;

    void processFrames (AudioBuffer<float>& buffer, int startSample, int numSamples, int factor, bool stereo);

    template <typename Fn>
    void forEachParameterWithID (Fn&& fn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorVornack)
};

} // namespace juce
