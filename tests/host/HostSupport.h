// What every scenario of the test host shares: the checks and their tally, the
// loaded module, the plug-in's own state block as each format carries it, and a
// few signal helpers. Each scenario lives in a file of its own and registers
// itself by name with a HostScenario.

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

//==============================================================================
/** Counts a check; a failed one is printed. */
void check (bool condition, const juce::String& what);

template <typename A, typename B>
void checkEqual (const A& actual, const B& expected, const juce::String& what)
{
    check (actual == expected, what + ": got \"" + juce::String (actual) + "\", expected \"" + juce::String (expected) + "\"");
}

/** The number of passed and of failed checks so far. */
int passedChecks();
int failedChecks();

//==============================================================================
/** One built module, found through the framework's plug-in hosting. */
struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    juce::String formatName;
    juce::String modulePath;

    Host (juce::String format, juce::String path);

    bool isVst2() const { return formatName == "VST"; }

    /** Finds the module's plug-in; false when the module describes none. */
    bool describe();

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 48000.0, int blockSize = 512);
};

/** The optional arguments after the module path; the first is often a file
    that a scenario writes or reads. */
extern juce::StringArray scenarioArguments;
extern juce::String scenarioFile;

//==============================================================================
/** The plug-in's own state block, as the module hands it to a host: the VST 2.4
    effect's chunk, or from a VST3 instance the plug-in's part of the component
    state. */
juce::MemoryBlock saveOwnState (Host&, juce::AudioPluginInstance&);

/** Hands a block of the plug-in's own to a hosted instance, as the format carries it. */
void loadOwnState (Host&, juce::AudioPluginInstance&, const juce::MemoryBlock&);

/** The XML text of a state block, checked against the wrapper's layout. */
juce::String stateText (const juce::MemoryBlock&, const juce::String& what);

/** The value of an attribute in a state text. */
juce::String stateAttribute (const juce::String& text, const juce::String& name);

/** A plug-in state block holding a "settings" element with these attributes. */
juce::MemoryBlock makePluginState (std::initializer_list<std::pair<const char*, juce::String>> attributes);

//==============================================================================
/** Sets the hosted parameter of this name (plain setter); false when there is none. */
bool setParameterByName (juce::AudioPluginInstance&, const juce::String& name, float value);

/** Plays one note, from the first block on, through a fresh instance given this
    state block, and returns the first two output channels over `seconds`.
    Every note plays the whole sound from its start at a fixed pitch and level:
    no random pitch, spread or start offset, no gate, and a full sustain. No
    channels when the instance cannot be made. */
juce::AudioBuffer<float> playNote (Host&, const juce::MemoryBlock& state, int note, double seconds,
                                   double sampleRate = 48000.0, int blockSize = 512);

/** Writes a mono 24-bit WAV sine of 0.5 amplitude; false when it cannot. */
bool writeSineWav (const juce::File&, double sampleRate, double frequency, double seconds);

/** The frequency of a steady tone, from the first to the last rising zero
    crossing (each placed between its two samples); 0 without two crossings. */
double frequencyByZeroCrossings (const float* samples, int numSamples, double sampleRate);

/** Checks that one channel of the output sounds, from `from` to `to` seconds,
    and holds a tone within 0.1% of `expected` Hz; prints what it measured. */
void checkPitch (const juce::AudioBuffer<float>& output, int channel, double expected, double from, double to,
                 double sampleRate, const juce::String& what);

//==============================================================================
/** Registers a scenario under its name: `static HostScenario s { "name", run };` */
struct HostScenario
{
    using Run = std::function<void (Host&)>;

    HostScenario (const char* name, Run run);

    static std::map<juce::String, Run>& all();
};
