// The module as a careless or hostile host drives it: many instances at once
// on threads, rates and block sizes of every kind (longer ones than prepared
// among them, and a block of no samples), NaN and huge values on the input,
// automation from the audio and the message thread at once, saved states cut
// short or made of noise between rendered blocks, and a sample list whose files
// vanish, turn to garbage, or turn out to be a folder or a FIFO while notes
// play. Everything that reaches the output must be a number, and nothing may
// crash or hang; leaks are left to the sanitizer build and the framework's
// leak detector, which see this process end.

#include "HostSupport.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{

/** Notes and their ends, spread over a block. */
void addNotes (juce::MidiBuffer& midi, int blockIndex, int numSamples)
{
    midi.clear();

    if (numSamples <= 0)
        return;

    for (int k = 0; k < 3; ++k)
    {
        const auto note = 24 + (blockIndex * 7 + k * 19) % 96;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.3f + 0.2f * (float) k), (k * 37) % numSamples);
    }

    midi.addEvent (juce::MidiMessage::noteOff (1, 24 + (blockIndex * 5) % 96), (blockIndex * 13) % numSamples);
}

/** The output channels: every one but those the plug-in passes its input on in. */
bool outputIsFinite (const juce::AudioBuffer<float>& buffer, int fromChannel, int numSamples)
{
    for (int ch = fromChannel; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

struct Rendered
{
    bool finite = true;
    float peak = 0.0f;
};

/** Renders blocks of the given sizes with notes; the input holds `input`. */
Rendered render (juce::AudioPluginInstance& instance, std::initializer_list<int> sizes, float input = 0.0f, int repeats = 1,
                 bool checkInputChannels = false)
{
    Rendered result;
    const auto channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const auto passThrough = checkInputChannels ? 0 : instance.getTotalNumInputChannels();
    int index = 0;

    for (int r = 0; r < repeats; ++r)
    {
        for (const auto size : sizes)
        {
            juce::AudioBuffer<float> buffer (channels, juce::jmax (1, size));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, size);
            block.clear();

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < size; ++i)
                    block.setSample (ch, i, input);

            juce::MidiBuffer midi;
            addNotes (midi, index++, size);
            instance.processBlock (block, midi);

            result.finite = result.finite && outputIsFinite (block, passThrough, size);

            for (int ch = passThrough; ch < channels && size > 0; ++ch)
                result.peak = juce::jmax (result.peak, block.getMagnitude (ch, 0, size));
        }
    }

    return result;
}

/** Samples the state names: two short sines and a longer one. */
struct SampleFiles
{
    SampleFiles()
    {
        folder.createDirectory();
        writeSineWav (a, 44100.0, 220.0, 1.5);
        writeSineWav (b, 48000.0, 330.0, 0.5);
        writeSineWav (c, 22050.0, 440.0, 3.0);
    }

    ~SampleFiles() { folder.deleteRecursively(); }

    juce::String list (std::initializer_list<juce::File> files) const
    {
        juce::StringArray paths;
        for (const auto& f : files)
            paths.add (f.getFullPathName());
        return paths.joinIntoString ("\n");
    }

    const juce::File folder { juce::File::createTempFile ("kestro-validation") };
    const juce::File a { folder.getChildFile ("a.wav") }, b { folder.getChildFile ("b.wav") }, c { folder.getChildFile ("c.wav") };
};

/** The main output on in stereo, as a host puts an instrument on a track; the
    input on only when asked for (the plug-in passes it on under its voices). */
void activate (juce::AudioPluginInstance& instance, bool withInput = false)
{
    auto layout = instance.getBusesLayout();

    for (auto& output : layout.outputBuses)
        output = juce::AudioChannelSet::stereo();

    for (auto& input : layout.inputBuses)
        input = withInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();

    check (instance.setBusesLayout (layout), "the host's bus layout is taken");
}

void setAllParameters (juce::AudioPluginInstance& instance, float value)
{
    for (auto* parameter : instance.getParameters())
        parameter->setValue (value);
}

//==============================================================================
/** Fifty instances, eight at a time, each rendered on a thread of its own while
    this thread automates them. */
void manyInstancesOnThreads (Host& host, const SampleFiles& samples)
{
    constexpr int total = 50, atOnce = 8;
    const auto state = makePluginState ({ { "filenames", samples.list ({ samples.a, samples.b }) } });
    int created = 0;
    std::atomic<int> notFinite { 0 }, silent { 0 };

    while (created < total)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (int i = 0; i < atOnce && created < total; ++i, ++created)
        {
            auto instance = host.instantiate (44100.0 + 1000.0 * i, 256 + i);

            if (instance == nullptr)
            {
                check (false, "instance " + juce::String (created) + " created");
                return;
            }

            activate (*instance);
            loadOwnState (host, *instance, state);
            instances.push_back (std::move (instance));
        }

        // Prepared where a host prepares, on the message thread; then each
        // renders on a thread of its own.
        for (size_t i = 0; i < instances.size(); ++i)
            instances[i]->prepareToPlay (44100.0 + 1000.0 * (double) i, 256 + (int) i);

        std::atomic<int> finished { 0 };
        std::vector<std::thread> threads;

        for (size_t i = 0; i < instances.size(); ++i)
        {
            threads.emplace_back ([&, i]
            {
                auto& instance = *instances[i];
                auto* sustain = instance.getParameters()[4];
                float peak = 0.0f;

                for (int round = 0; round < 12; ++round)
                {
                    // Automation from the audio thread, while the message thread does the same.
                    sustain->setValue ((float) (round % 4) / 3.0f);
                    const auto r = render (instance, { 256 + (int) i, 17, 100 });

                    if (! r.finite)
                        ++notFinite;

                    peak = juce::jmax (peak, r.peak);
                }

                if (peak <= 0.0f)
                    ++silent;

                ++finished;
            });
        }

        // Automation from the message thread while the instances render: pan,
        // the envelope's times and curve, and the random amounts, all of which
        // leave the notes audible.
        const int automated[] = { 1, 2, 3, 5, 6, 7, 8 };

        for (int round = 0; finished < (int) threads.size(); ++round)
        {
            for (auto& instance : instances)
                instance->getParameters()[automated[round % 7]]->setValue ((float) (round % 10) / 9.0f);

            std::this_thread::yield();
        }

        for (auto& t : threads)
            t.join();

        for (auto& instance : instances)
            instance->releaseResources();

        instances.clear();
    }

    checkEqual (created, total, "instances created and destroyed");
    checkEqual (notFinite.load(), 0, "instances whose output held a value that is no number");
    checkEqual (silent.load(), 0, "instances that never sounded");
}

/** Rates from 22,050 to 192,000 Hz, odd block sizes up to 4,096, prepared anew
    while notes sound; a block of no samples; blocks longer than prepared. */
void ratesAndBlocks (Host& host, const SampleFiles& samples)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
    {
        check (false, "instance created");
        return;
    }

    activate (*instance);
    loadOwnState (host, *instance, makePluginState ({ { "filenames", samples.list ({ samples.a, samples.b, samples.c }) } }));
    setParameterByName (*instance, "Sustain Level", 1.0f);

    struct Setting { double rate; int maxBlock; };
    const Setting settings[] = { { 22050.0, 1 }, { 44100.0, 4096 }, { 48000.0, 127 }, { 88200.0, 1023 },
                                 { 96000.0, 3 }, { 176400.0, 4095 }, { 192000.0, 511 }, { 32000.0, 2049 } };

    for (const auto& s : settings)
    {
        const auto what = juce::String (s.rate) + " Hz, blocks of at most " + juce::String (s.maxBlock) + ": ";

        // Prepared again while the last setting's notes still sound.
        instance->prepareToPlay (s.rate, s.maxBlock);
        const auto r = render (*instance, { s.maxBlock, juce::jmax (1, s.maxBlock / 3), 1, s.maxBlock }, 0.0f, 1 + 512 / s.maxBlock);
        check (r.finite, what + "every output sample is a number");
        check (r.peak > 0.0f, what + "notes sound");

        const auto empty = render (*instance, { 0 });
        check (empty.finite, what + "a block of no samples");
    }

    // Longer than prepared, as some hosts send: the VST3 client splits such blocks.
    for (const auto& [prepared, block] : { std::pair { 64, 1000 }, std::pair { 32, 4096 }, std::pair { 512, 513 } })
    {
        const auto what = "a block of " + juce::String (block) + " samples after preparing for " + juce::String (prepared) + ": ";
        instance->prepareToPlay (48000.0, prepared);
        const auto r = render (*instance, { block, prepared, block }, 0.0f, 3);
        check (r.finite, what + "every output sample is a number");
        check (r.peak > 0.0f, what + "notes sound");
    }

    instance->releaseResources();
}

/** Values that are no numbers, and huge ones, on the input. */
void hostileInput (Host& host, const SampleFiles& samples)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
    {
        check (false, "instance created");
        return;
    }

    loadOwnState (host, *instance, makePluginState ({ { "filenames", samples.list ({ samples.a }) } }));

    // With the input off, whatever the host leaves in its buffers goes nowhere.
    activate (*instance, false);
    instance->prepareToPlay (48000.0, 256);
    checkEqual (instance->getTotalNumInputChannels(), 0, "input channels while the input is off");

    for (const auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -1.0e30f, std::numeric_limits<float>::denorm_min() })
    {
        const auto r = render (*instance, { 256, 100, 256 }, value, 4);
        check (r.finite, "input off, " + juce::String (value) + " in the buffers: every output sample is a number");
        check (r.peak > 0.0f, "input off, " + juce::String (value) + " in the buffers: notes sound");
    }

    instance->releaseResources();

    // With the input on, it stays under the voices: huge values stay numbers.
    activate (*instance, true);
    instance->prepareToPlay (48000.0, 256);

    for (const auto value : { std::numeric_limits<float>::max(), -1.0e30f, std::numeric_limits<float>::denorm_min() })
    {
        const auto r = render (*instance, { 256, 100, 256 }, value, 4, true);
        check (r.finite, "input on, " + juce::String (value) + ": every output sample is a number");
    }

    instance->releaseResources();
}

/** Saves and restores, then blocks of noise and blocks cut short, between
    rendered blocks; and everything set to each end of its range. */
void statesBetweenBlocks (Host& host, const SampleFiles& samples)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
    {
        check (false, "instance created");
        return;
    }

    activate (*instance);
    loadOwnState (host, *instance, makePluginState ({ { "filenames", samples.list ({ samples.a, samples.c }) } }));
    instance->prepareToPlay (44100.0, 512);
    juce::Random random (9);
    bool finite = true;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        setAllParameters (*instance, cycle % 2 == 0 ? 0.0f : 1.0f);
        finite = finite && render (*instance, { 512, 31 }).finite;

        const auto saved = saveOwnState (host, *instance);
        loadOwnState (host, *instance, saved);
        finite = finite && render (*instance, { 512 }).finite;

        // Noise, and the saved block cut at a random length.
        juce::MemoryBlock noise ((size_t) random.nextInt (2000));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        loadOwnState (host, *instance, noise);
        finite = finite && render (*instance, { 512 }).finite;

        const juce::MemoryBlock cut (saved.getData(), (size_t) random.nextInt ((int) saved.getSize() + 1));
        loadOwnState (host, *instance, cut);
        finite = finite && render (*instance, { 512 }).finite;
    }

    check (finite, "states between blocks: every output sample is a number");
    instance->releaseResources();
}

/** A state block of a megabyte: 100,000 settings of names in no order, as an
    attacker would write them. The module restores and saves it in time that
    grows with its size (printed), and plays on. */
void largeState (Host& host, const SampleFiles& samples)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
    {
        check (false, "instance created");
        return;
    }

    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings filenames=\"" << samples.a.getFullPathName() << "\"";

    for (int i = 0; i < 100000; ++i)
        text << " k" << juce::String::toHexString ((juce::int64) ((juce::uint64) (i + 1) * 0x9e3779b97f4a7c15ull)).substring (0, 5)
             << juce::String (i) << "=\"1\"";

    text << "/>";

    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) text.getDataSize());
    block.write (text.getData(), text.getDataSize());
    block.writeByte (0);

    activate (*instance);
    instance->prepareToPlay (48000.0, 256);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    loadOwnState (host, *instance, block.getMemoryBlock());
    const auto restored = juce::Time::getMillisecondCounterHiRes();
    const auto saved = saveOwnState (host, *instance);
    const auto finished = juce::Time::getMillisecondCounterHiRes();

    std::cout << "a state of " << block.getDataSize() / 1024 << " KiB and 100,001 settings: restored in "
              << juce::roundToInt (restored - started) << " ms, saved in " << juce::roundToInt (finished - restored) << " ms" << std::endl;

    check (saved.getSize() > block.getDataSize(), "the large state is saved again whole");
    check (stateText (saved, "the large state").contains (" k9e3770=\"1\""), "and its settings are in it");
    check (finished - started < 20000.0, "a generous bound on restoring and saving it");

    const auto r = render (*instance, { 256 }, 0.0f, 10);
    check (r.finite && r.peak > 0.0f, "the large state's sample plays");
    instance->releaseResources();
}

/** The sample list changes while notes play: a file removed after loading, a
    file replaced by garbage, a folder, and (where there are any) a FIFO. */
void samplesChangingWhileNotesPlay (Host& host, const SampleFiles& samples)
{
    auto instance = host.instantiate();

    if (instance == nullptr)
    {
        check (false, "instance created");
        return;
    }

    const auto removed = samples.folder.getChildFile ("removed.wav");
    const auto garbage = samples.folder.getChildFile ("garbage.wav");
    const auto folder = samples.folder.getChildFile ("folder.wav");
    const auto fifo = samples.folder.getChildFile ("fifo.wav");
    samples.b.copyFileTo (removed);
    samples.a.copyFileTo (garbage);
    folder.createDirectory();

    activate (*instance);
    setParameterByName (*instance, "Sustain Level", 1.0f);
    loadOwnState (host, *instance, makePluginState ({ { "filenames", samples.list ({ samples.a, removed, garbage }) } }));
    instance->prepareToPlay (48000.0, 256);

    auto r = render (*instance, { 256 }, 0.0f, 10);
    check (r.finite && r.peak > 0.0f, "the first list plays");

    // While those notes sound: one file goes, one turns to noise, and the list
    // that the next restore names holds a folder and a FIFO as well.
    removed.deleteFile();
    juce::MemoryBlock noise (4096);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    garbage.replaceWithData (noise.getData(), noise.getSize());

    juce::Array<juce::File> listed { samples.a, removed, garbage, folder, samples.c };

   #if JUCE_LINUX || JUCE_MAC
    check (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0, "a FIFO made");
    listed.add (fifo);
   #endif

    juce::StringArray paths;
    for (const auto& f : listed)
        paths.add (f.getFullPathName());

    for (int round = 0; round < 4; ++round)
    {
        loadOwnState (host, *instance, makePluginState ({ { "filenames", paths.joinIntoString ("\n") } }));
        instance->setCurrentProgram (0);   // a forced load where the format passes it on
        r = render (*instance, { 256, 77 }, 0.0f, 5);
        check (r.finite, "round " + juce::String (round) + " of changed lists: every output sample is a number");
        check (r.peak > 0.0f, "round " + juce::String (round) + " of changed lists: notes sound");
    }

    instance->releaseResources();
    instance.reset();

    // A new instance loads the changed list from its first block.
    auto fresh = host.instantiate();

    if (fresh != nullptr)
    {
        activate (*fresh);
        loadOwnState (host, *fresh, makePluginState ({ { "filenames", paths.joinIntoString ("\n") } }));
        setParameterByName (*fresh, "Sustain Level", 1.0f);
        fresh->prepareToPlay (48000.0, 256);
        r = render (*fresh, { 256 }, 0.0f, 10);
        check (r.finite && r.peak > 0.0f, "a new instance plays the readable files of the changed list");
        fresh->releaseResources();
    }
}

void runValidation (Host& host)
{
    const SampleFiles samples;
    manyInstancesOnThreads (host, samples);
    ratesAndBlocks (host, samples);
    hostileInput (host, samples);
    statesBetweenBlocks (host, samples);
    largeState (host, samples);
    samplesChangingWhileNotesPlay (host, samples);
}

HostScenario validation { "validation", runValidation };

} // namespace
