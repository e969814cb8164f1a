// Speed of the sound engine, measured in one run side by side with the
// framework's own sampler:
//
// - 128 sounding voices rendering four seconds at 48 kHz from one ten-second
//   stereo sample, once for each envelope curve ("Log", "1/x", "Atan") through
//   the instrument's processor, and once with juce::SamplerSound and
//   juce::SamplerVoice on the same sample and notes. Each reports the voice-
//   samples rendered per second ("voice_samples"); the summary turns them into
//   nanoseconds per voice-sample.
// - A forced load of ten ten-second stereo WAV files through the processor
//   (loadSamples (true) with the files in "filenames"), and the same files read
//   into buffers with the framework's reader alone, once freeing each buffer at
//   once and once holding the buffers as long as the processor holds its sounds.
//
// A summary at the end gives the figures with their ratios to the framework's
// voice and reader. Build in Release and run, for example:
//
//   KestrophonicBenchmarks --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                          --benchmark_report_aggregates_only=true
//
// With repetitions the summary uses the medians; interleaving the repetitions
// keeps the ratios steady on a machine whose load changes during the run. All
// figures are the benchmark thread's CPU time (page faults and file reads from
// the cache included), which other work on the machine disturbs less than the
// wall-clock time. The files are written once into
// a temporary folder, so the loads read them from the operating system's cache.

#include "VornackKestrophonicAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderedBlocks = (int) (4.0 * hostRate) / blockSize;   // four seconds
constexpr int numVoices = 128;

constexpr double fileRate = 44100.0;
constexpr int fileSeconds = 10;
constexpr int numFiles = 10;

constexpr auto renderName = "Render128Voices/";
constexpr auto stockName = "Stock";
constexpr auto loadName = "LoadTenFiles/Processor";
constexpr auto readName = "LoadTenFiles/FrameworkReader";
constexpr auto heldReadName = "LoadTenFiles/FrameworkReaderHoldingPrevious";
constexpr auto voiceSamplesCounter = "voice_samples";

//==============================================================================
/** Ten ten-second stereo 16-bit WAV files of two sines each, written once. */
class SampleFolder
{
public:
    SampleFolder() : folder (juce::File::createTempFile ("kestro-bench"))
    {
        folder.createDirectory();
        const auto numSamples = (int) fileRate * fileSeconds;
        juce::AudioBuffer<float> audio (2, numSamples);

        for (int f = 0; f < numFiles; ++f)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto frequency = 110.0 * (f + 1) * (ch + 2) / 2.0;
                auto* samples = audio.getWritePointer (ch);

                for (int i = 0; i < numSamples; ++i)
                    samples[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / fileRate);
            }

            auto file = folder.getChildFile ("sample" + juce::String (f) + ".wav");
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
            std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), fileRate, 2, 16, {}, 0)
                                                                               : nullptr);

            if (writer == nullptr)
                continue;

            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
            writer.reset();
            files.push_back (file);
        }
    }

    ~SampleFolder() { folder.deleteRecursively(); }

    bool isComplete() const { return (int) files.size() == numFiles; }

    juce::String joinedPaths() const
    {
        juce::StringArray paths;

        for (const auto& file : files)
            paths.add (file.getFullPathName());

        return paths.joinIntoString ("\n");
    }

    const juce::File folder;
    std::vector<juce::File> files;
};

SampleFolder& samples()
{
    static SampleFolder folder;
    return folder;
}

/** The 128 note-ons at the start of the first block: notes 56 to 63 on each of
    the 16 channels, so that no note stops another and every voice sounds. The
    highest, three semitones above the root, plays the ten seconds for more than
    nine seconds at 48 kHz, well past the four rendered.
*/
juce::MidiBuffer noteOns()
{
    juce::MidiBuffer midi;

    for (int v = 0; v < numVoices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1 + v / 8, 56 + v % 8, 0.8f), 0);

    return midi;
}

int countActiveVoices (juce::Synthesiser& synth)
{
    int active = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;

    return active;
}

void reportVoiceSamples (benchmark::State& state)
{
    const auto voiceSamples = (double) numVoices * renderedBlocks * blockSize;
    state.counters[voiceSamplesCounter] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsIterationInvariantRate);
}

//==============================================================================
/** Renders through the processor with deterministic settings: every note sounds
    (probability 1, no velocity gate), no random pitch, spread or start offset.
    The decay runs for a second towards a sustain of one half, so every curve
    works out its own output on every sample of the four seconds.
*/
void renderInstrument (benchmark::State& state, float curveValue)
{
    if (! samples().isComplete())
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    VornackKestrophonicAudioProcessor processor;

    const std::pair<const char*, float> values[] = {
        { "volume", 0.5f },   { "pan", 0.5f },      { "attack", 0.0f },   { "decay", 1.0f },
        { "sustain", 0.5f },  { "release", 0.4f },  { "curve", curveValue },
        { "rndpitch", 0.0f }, { "rnddecay", 0.0f }, { "vel2vol", 0.0f },  { "vel2offs", 0.0f },
        { "vel2prob", 0.0f }, { "probabl", 1.0f },  { "msec", 0.0f },
    };

    for (const auto& [id, value] : values)
        for (auto* parameter : processor.params)
            if (parameter->getParameterID() == id)
                parameter->setValue (value);

    processor.setSetting ("filenames", samples().files.front().getFullPathName());
    processor.setRateAndBufferSizeDetails (hostRate, blockSize);
    processor.prepareToPlay (hostRate, blockSize);
    processor.reloadRequested = false;

    if (processor.synth.getNumSounds() != 1)
    {
        state.SkipWithError ("the processor loaded no sound");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto starts = noteOns();
    juce::MidiBuffer none;

    for (auto _ : state)
    {
        processor.synth.allNotesOff (0, false);

        for (int b = 0; b < renderedBlocks; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, b == 0 ? starts : none);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        if (countActiveVoices (processor.synth) != numVoices)
        {
            state.SkipWithError ("not every voice sounded to the end");
            return;
        }
    }

    reportVoiceSamples (state);
}

/** The same sample and notes through the framework's sampler, with its default
    envelope (sustain 1). */
void renderStock (benchmark::State& state)
{
    if (! samples().isComplete())
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (samples().files.front()));

    if (reader == nullptr)
    {
        state.SkipWithError ("the sample could not be read");
        return;
    }

    juce::Synthesiser synth;

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new juce::SamplerVoice());

    juce::BigInteger allNotes;
    allNotes.setRange (0, 128, true);
    synth.addSound (new juce::SamplerSound ("sample", *reader, allNotes, 60, 0.001, 0.4, (double) fileSeconds));
    synth.setCurrentPlaybackSampleRate (hostRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto starts = noteOns();
    const juce::MidiBuffer none;

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        synth.allNotesOff (0, false);

        for (int b = 0; b < renderedBlocks; ++b)
        {
            buffer.clear();
            synth.renderNextBlock (buffer, b == 0 ? starts : none, 0, blockSize);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        if (countActiveVoices (synth) != numVoices)
        {
            state.SkipWithError ("not every voice sounded to the end");
            return;
        }
    }

    reportVoiceSamples (state);
}

//==============================================================================
void loadThroughProcessor (benchmark::State& state)
{
    if (! samples().isComplete())
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    VornackKestrophonicAudioProcessor processor;
    processor.setSetting ("filenames", samples().joinedPaths());

    for (auto _ : state)
    {
        processor.loadSamples (true);

        if (processor.synth.getNumSounds() != numFiles)
        {
            state.SkipWithError ("the processor did not load every file");
            return;
        }
    }
}

/** Reads the ten files with the framework's reader into buffers of their own.
    Without holding, each buffer is freed before the next file is read, so the
    same memory serves every file. Holding keeps the buffers as the processor keeps
    its sounds: a load's buffers live through the next load (voices may still play
    them) and are freed by the one after, so every load writes into memory that
    was not touched before.
*/
void readWithFrameworkReader (benchmark::State& state, bool holdPrevious)
{
    if (! samples().isComplete())
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    using Buffers = std::vector<std::unique_ptr<juce::AudioBuffer<float>>>;
    Buffers older, last;

    for (auto _ : state)
    {
        older.clear();
        Buffers current;

        for (const auto& file : samples().files)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

            if (reader == nullptr)
            {
                state.SkipWithError ("a file could not be read");
                return;
            }

            const auto length = (int) reader->lengthInSamples;
            auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, length);
            reader->read (buffer.get(), 0, length, 0, true, true);
            benchmark::DoNotOptimize (buffer->getReadPointer (0));

            if (holdPrevious)
                current.push_back (std::move (buffer));
        }

        older = std::move (last);
        last = std::move (current);
    }
}

//==============================================================================
/** The console report, followed by a summary of the figures and their ratios. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : benchmark::ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred)
            {
                ++errors;
                continue;
            }

            // With repetitions, the median stands for the whole set.
            const auto isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            if (run.run_type == Run::RT_Aggregate && ! isMedian)
                continue;

            auto& figure = figures[run.run_name.function_name];

            if (figure.fromMedian && ! isMedian)
                continue;

            figure.fromMedian = isMedian;
            figure.milliseconds = run.GetAdjustedCPUTime() * 1.0e3 / benchmark::GetTimeUnitMultiplier (run.time_unit);
            auto counter = run.counters.find (voiceSamplesCounter);
            figure.nsPerVoiceSample = counter != run.counters.end() && counter->second.value > 0.0 ? 1.0e9 / counter->second.value : 0.0;
        }

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        char line[160];

        out << "\nSummary: " << numVoices << " voices, " << renderedBlocks * blockSize << " samples at "
            << (int) hostRate << " Hz each, ns per voice-sample\n";

        const auto* stock = find (std::string (renderName) + stockName);

        for (const char* curve : { stockName, "Log", "1/x", "Atan" })
        {
            const auto* figure = find (std::string (renderName) + curve);

            if (figure == nullptr)
                continue;

            std::snprintf (line, sizeof (line), "  %-8s %8.3f ns   %6.2f x stock\n", curve, figure->nsPerVoiceSample,
                           stock != nullptr && stock->nsPerVoiceSample > 0.0 ? figure->nsPerVoiceSample / stock->nsPerVoiceSample : 0.0);
            out << line;
        }

        const auto* load = find (loadName);
        const auto* read = find (readName);
        const auto* heldRead = find (heldReadName);
        out << "Ten " << fileSeconds << "-second stereo WAV files, ms per load\n";

        if (read != nullptr)
        {
            std::snprintf (line, sizeof (line), "  %-34s %8.2f ms\n", "framework reader alone", read->milliseconds);
            out << line;
        }

        if (heldRead != nullptr)
        {
            std::snprintf (line, sizeof (line), "  %-34s %8.2f ms   %6.2f x reader\n", "reader, buffers held like sounds", heldRead->milliseconds,
                           read != nullptr && read->milliseconds > 0.0 ? heldRead->milliseconds / read->milliseconds : 0.0);
            out << line;
        }

        if (load != nullptr)
        {
            std::snprintf (line, sizeof (line), "  %-34s %8.2f ms   %6.2f x reader\n", "processor loadSamples (true)", load->milliseconds,
                           read != nullptr && read->milliseconds > 0.0 ? load->milliseconds / read->milliseconds : 0.0);
            out << line;
        }

        out.flush();
    }

private:
    struct Figure
    {
        double milliseconds = 0.0;
        double nsPerVoiceSample = 0.0;
        bool fromMedian = false;
    };

    const Figure* find (const std::string& name) const
    {
        auto found = figures.find (name);
        return found != figures.end() ? &found->second : nullptr;
    }

    std::map<std::string, Figure> figures;

public:
    int errors = 0;
};

void registerBenchmarks()
{
    const auto name = [] (const char* curve) { return std::string (renderName) + curve; };

    benchmark::RegisterBenchmark (name (stockName).c_str(), renderStock)->Unit (benchmark::kMillisecond);

    // The "curve" values that select each curve: 0, 1/9 and 2/9.
    const std::pair<const char*, float> curves[] = { { "Log", 0.0f }, { "1/x", 1.0f / 9.0f }, { "Atan", 2.0f / 9.0f } };

    for (const auto& [curve, value] : curves)
        benchmark::RegisterBenchmark (name (curve).c_str(), renderInstrument, value)->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark (readName, readWithFrameworkReader, false)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark (heldReadName, readWithFrameworkReader, true)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark (loadName, loadThroughProcessor)->Unit (benchmark::kMillisecond);
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerBenchmarks();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return reporter.errors == 0 ? 0 : 1;
}
