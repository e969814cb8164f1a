// Restoring states into a running instance, as a host does when it recalls a
// preset, undoes or compares A/B while the plug-in plays: the restored sample
// list plays from the next block, and the host hears that the values changed
// without any automation or gesture.

#include "HostSupport.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{

/** What the host side sees of the hosted instance. */
struct HostSideListener : juce::AudioProcessorListener
{
    std::atomic<int> notices { 0 }, gestures { 0 };
    std::vector<std::pair<int, float>> parameterChanges;
    juce::CriticalSection lock;

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++notices;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        parameterChanges.emplace_back (index, value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++gestures; }
};

/** Runs the host's message loop until the condition holds or the time is up. */
template <typename Condition>
bool dispatchUntil (Condition condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** Renders a fifth of a second with a note at its start and measures its pitch
    past the attack; the note is released at the end, with the shortest release. */
double playNote (juce::AudioPluginInstance& instance, double rate, int blockSize)
{
    const int numBlocks = (int) (0.2 * rate) / blockSize;
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::AudioBuffer<float> output (1, numBlocks * blockSize);

    for (int b = 0; b < numBlocks + 8; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        if (b == numBlocks)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        block.clear();
        instance.processBlock (block, midi);

        if (b < numBlocks)
            output.copyFrom (0, b * blockSize, block, 0, 0, blockSize);
    }

    const int from = (int) (0.05 * rate);
    return frequencyByZeroCrossings (output.getReadPointer (0, from), output.getNumSamples() - from, rate);
}

void runRestore (Host& host)
{
    const auto folder = juce::File::createTempFile ("kestro-host-restore");
    folder.createDirectory();
    const auto low = folder.getChildFile ("sine 441.wav");
    const auto high = folder.getChildFile ("sine 600.wav");
    const double rate = 48000.0;
    const int blockSize = 512;

    if (! writeSineWav (low, rate, 441.0, 1.0) || ! writeSineWav (high, rate, 600.0, 1.0))
    {
        check (false, "the sine files are written");
        folder.deleteRecursively();
        return;
    }

    auto instance = host.instantiate (rate, blockSize);
    check (instance != nullptr, "instance created");

    if (instance == nullptr)
    {
        folder.deleteRecursively();
        return;
    }

    // A fixed pitch and level, a full sustain and the shortest release.
    const std::pair<const char*, float> fixedParameters[] = {
        { "Random Pitch", 0.0f },      { "Random Other", 0.0f }, { "Vel > Sample Start", 0.0f },
        { "Vel > Probability", 0.0f }, { "Probability", 1.0f },  { "Sustain Level", 1.0f },
        { "Release Time", 0.0f },
    };

    for (const auto& [name, value] : fixedParameters)
        check (setParameterByName (*instance, name, value), juce::String ("parameter ") + name);

    instance->enableAllBuses();
    instance->prepareToPlay (rate, blockSize);

    loadOwnState (host, *instance, makePluginState ({ { "filenames", low.getFullPathName() } }));
    const auto first = playNote (*instance, rate, blockSize);
    std::cout << "first state: " << juce::String (first, 3) << " Hz" << std::endl;
    check (std::abs (first - 441.0) < 0.5, "the first state plays 441 Hz, measured " + juce::String (first, 3));

    // The host recalls another state while the instance runs; it listens as a
    // host does that shows the parameters.
    HostSideListener listener;
    instance->addListener (&listener);

    const auto secondState = makePluginState ({ { "filenames", high.getFullPathName() }, { "sustain", "1.0000" } });
    loadOwnState (host, *instance, secondState);

    // The VST 2.4 client sends its display update from the plug-in's message
    // thread; the framework's hosting hands it on through this one.
    check (dispatchUntil ([&] { return listener.notices > 0; }, 5000),
           "the host hears that the parameter values changed");
    dispatchUntil ([] { return false; }, 200); // anything else the load might send

    const auto second = playNote (*instance, rate, blockSize);
    std::cout << "second state: " << juce::String (second, 3) << " Hz" << std::endl;
    check (std::abs (second - 600.0) < 0.5, "the restored state plays 600 Hz, measured " + juce::String (second, 3));

    instance->removeListener (&listener);
    checkEqual (listener.gestures.load(), 0, "no change gesture");

    {
        const juce::ScopedLock sl (listener.lock);

        if (host.isVst2())
        {
            // In VST 2.4 every value that reaches the host this way is automation.
            checkEqual ((int) listener.parameterChanges.size(), 0, "no automation");
        }
        else
        {
            // The framework's VST3 hosting refreshes its copies of all values
            // after a state load; each must be the value the plug-in holds.
            int edits = 0;

            for (const auto& [index, value] : listener.parameterChanges)
                if (std::abs (instance->getParameters()[index]->getValue() - value) > 1.0e-6f)
                    ++edits;

            checkEqual (edits, 0, "parameter notices other than a refresh to the values the plug-in holds");
        }
    }

    instance->releaseResources();
    instance.reset();
    folder.deleteRecursively();
}

HostScenario restore { "restore", runRestore };

} // namespace
