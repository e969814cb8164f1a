// Speed of the sound engine, measured in one run side by side with the
// framework's own sampler:
//
// - Rendering: 1, 8, 32 and 128 sounding voices, in blocks of 32, 256 and 1024
//   samples, two seconds at 48 kHz from one ten-second stereo sample, through a
//   juce::Synthesiser with
//     "Stock"  juce::SamplerSound and juce::SamplerVoice (its own envelope),
//     "Floor"  a minimal voice: interpolation, gains and sum, no envelope,
//     "Log", "1/x", "Atan"  the instrument's SamplerSoundLog and SamplerVoiceLog,
//              decaying through the whole two seconds, so that every sample
//              steps the envelope and works out the curve's output.
//   Each reports the voice-samples rendered per second ("voice_samples"); the
//   summary turns them into nanoseconds per voice-sample and ratios to the stock
//   voice at the same voices and block size. The instrument's voices use the
//   best version of their mixing step for this processor; the three curves also
//   run at 128 voices and 256 samples with every other version it supports.
// - A forced load of ten ten-second stereo WAV files through the processor
//   (loadSamples (true) with the files in "filenames"), and the same files read
//   into buffers with the framework's reader alone, once freeing each buffer at
//   once and once holding the buffers as long as the processor holds its sounds.
//
// The summary also gives the processor's model, the version of the mixing step
// and the load average at the start and the end of the run. Build in Release
// and run, for example:
//
//   KestrophonicBenchmarks --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                          --benchmark_report_aggregates_only=true
//
// With repetitions the summary uses the medians; interleaving the repetitions
// keeps the ratios steady on a machine whose load changes during the run. All
// figures are the benchmark thread's CPU time (page faults and file reads from
// the cache included), which other work on the machine disturbs less than the
// wall-clock time. The files are written once into a temporary folder, so the
// loads read them from the operating system's cache.

#include "SamplerSoundLog.h"
#include "SamplerVoiceLog.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr double hostRate = 48000.0;
constexpr int renderedSamples = (int) (2.0 * hostRate); // two seconds
constexpr int maxVoices = 128;
constexpr int voiceCounts[] = { 1, 8, 32, 128 };
constexpr int blockSizes[] = { 32, 256, 1024 };

constexpr double fileRate = 44100.0;
constexpr int fileSeconds = 10;
constexpr int numFiles = 10;

constexpr auto renderName = "Render/";
constexpr auto stockName = "Stock";
constexpr auto floorName = "Floor";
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

/** The note-ons at the start of the first block: notes 56 to 63 on each of the
    16 channels, so that no note stops another and every voice sounds. The
    highest, three semitones above the root, plays the ten seconds for more than
    nine seconds at 48 kHz, well past the two rendered.
*/
juce::MidiBuffer noteOns (int numVoices)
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

/** The first sample file, read once into the instrument's sound and into the
    framework's, shared by every render benchmark.
*/
struct SharedSounds
{
    SharedSounds()
    {
        if (! samples().isComplete())
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (samples().files.front()));

        if (reader == nullptr)
            return;

        juce::BigInteger allNotes;
        allNotes.setRange (0, 128, true);

        auto* sound = new juce::SamplerSoundLog (*reader, allNotes, 60);
        instrument = sound;
        stock = new juce::SamplerSound ("sample", *reader, allNotes, 60, 0.001, 0.4, (double) fileSeconds);

        // As the processor sets them for volume 0.5, centre pan, no randomness
        // and every note sounding. The decay (3 s toward 0) runs through the two
        // seconds.
        sound->playbackRate = (float) hostRate;
        sound->gain = 9.929f;
        sound->pan = 0.0f;
        sound->probability = 1.0f;
        sound->envelopeParameters.store ({ 0.001f, 3.0f, 0.0f, 0.16f });
    }

    juce::SynthesiserSound::Ptr instrument, stock;
};

SharedSounds& sounds()
{
    static SharedSounds shared;
    return shared;
}

/** The minimal voice: linear interpolation of both channels at the pitch ratio,
    a gain per channel and the sum into the output, without an envelope. The
    floor under any sampler voice.
*/
class FloorVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* s) override { return dynamic_cast<juce::SamplerSoundLog*> (s) != nullptr; }

    void startNote (int note, float, juce::SynthesiserSound* s, int) override
    {
        sound = static_cast<juce::SamplerSoundLog*> (s);
        ratio = std::pow (2.0, (note - sound->midiRootNote) / 12.0) * sound->sourceSampleRate / getSampleRate();
        position = 0.0;
    }

    void stopNote (float, bool) override { clearCurrentNote(); }
    using juce::SynthesiserVoice::renderNextBlock;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int num) override
    {
        if (getCurrentlyPlayingSound() == nullptr)
            return;

        const auto* in0 = sound->data->getReadPointer (0);
        const auto* in1 = sound->data->getReadPointer (1);
        auto* out0 = out.getWritePointer (0, start);
        auto* out1 = out.getWritePointer (1, start);
        const auto end = (double) sound->length;

        for (int k = 0; k < num; ++k)
        {
            const auto i = (int) position;
            const auto a = (float) (position - i);
            out0[k] += (in0[i] + a * (in0[i + 1] - in0[i])) * gain0;
            out1[k] += (in1[i] + a * (in1[i + 1] - in1[i])) * gain1;
            position += ratio;

            if (position > end)
            {
                clearCurrentNote();
                break;
            }
        }
    }

private:
    juce::SamplerSoundLog* sound = nullptr;
    double ratio = 1.0, position = 0.0;
    float gain0 = 0.7f, gain1 = 0.7f;
};

enum class Contender { stock, floor, log, inverse, atan };

/** Renders two seconds with the given voices, notes and block size. */
void render (benchmark::State& state, Contender contender, int numVoices, int blockSize,
             std::optional<VoiceMixer::InstructionSet> instructionSet)
{
    auto& shared = sounds();

    if (shared.instrument == nullptr || shared.stock == nullptr)
    {
        state.SkipWithError ("the sample file could not be written or read");
        return;
    }

    if (instructionSet.has_value() && ! VoiceMixer::isSupported (*instructionSet))
    {
        state.SkipWithError ("this processor does not run that instruction set");
        return;
    }

    juce::Synthesiser synth;

    for (int i = 0; i < maxVoices; ++i)
    {
        if (contender == Contender::stock)
        {
            synth.addVoice (new juce::SamplerVoice());
        }
        else if (contender == Contender::floor)
        {
            synth.addVoice (new FloorVoice());
        }
        else
        {
            auto* voice = new juce::SamplerVoiceLog();

            if (instructionSet.has_value())
                voice->setInstructionSet (*instructionSet);

            synth.addVoice (voice);
        }
    }

    // Each synthesiser has its own sound object only for the curve: the audio is shared.
    if (contender == Contender::stock)
    {
        synth.addSound (shared.stock);
    }
    else
    {
        synth.addSound (shared.instrument);
        static_cast<juce::SamplerSoundLog*> (shared.instrument.get())->curveType
            = contender == Contender::log ? 0 : (contender == Contender::inverse ? 1 : 2);
    }

    synth.setCurrentPlaybackSampleRate (hostRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto starts = noteOns (numVoices);
    const juce::MidiBuffer none;
    const auto numBlocks = renderedSamples / blockSize;

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        synth.allNotesOff (0, false);

        for (int b = 0; b < numBlocks; ++b)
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

    const auto voiceSamples = (double) numVoices * numBlocks * blockSize;
    state.counters[voiceSamplesCounter] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsIterationInvariantRate);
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
const VoiceMixer::InstructionSet allInstructionSets[] = { VoiceMixer::InstructionSet::generic, VoiceMixer::InstructionSet::avx2,
                                                          VoiceMixer::InstructionSet::avx512 };

std::string instructionSetTag (VoiceMixer::InstructionSet set)
{
    return set == VoiceMixer::InstructionSet::avx512 ? "avx512" : (set == VoiceMixer::InstructionSet::avx2 ? "avx2" : "generic");
}

std::string renderBenchmarkName (const char* contender, int voices, int block)
{
    return std::string (renderName) + contender + "/v" + std::to_string (voices) + "/b" + std::to_string (block);
}

/** The processor's model name as the system reports it. */
std::string cpuModel()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");

    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("model name", 0) == 0 && line.find (':') != std::string::npos)
            return line.substr (line.find (':') + 2);

    return juce::SystemStats::getCpuModel().toStdString();
}

/** The 1, 5 and 15 minute load averages. */
juce::String loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;

    if (file >> one >> five >> fifteen)
        return juce::String (one + " " + five + " " + fifteen);

    return "unknown";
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

        out << "\nMachine: " << cpuModel() << ", " << juce::SystemStats::getNumCpus() << " logical cores; load average "
            << loadAverage() << " at the end, " << startLoad << " at the start\n";
        out << "Instrument voices mix with: " << VoiceMixer::getName (VoiceMixer::getBest().instructionSet) << "\n";

        out << "\nRendering, ns per voice-sample (CPU time), ratio to the stock voice at the same voices and block;\n"
            << (int) hostRate << " Hz, " << renderedSamples << " samples per voice\n";
        std::snprintf (line, sizeof (line), "  %6s %5s %8s %15s %15s %15s %15s\n", "voices", "block", "Stock", "Floor", "Log", "1/x", "Atan");
        out << line;

        for (auto voices : voiceCounts)
        {
            for (auto block : blockSizes)
            {
                const auto* stock = find (renderBenchmarkName (stockName, voices, block));
                std::snprintf (line, sizeof (line), "  %6d %5d %8.3f", voices, block, stock != nullptr ? stock->nsPerVoiceSample : 0.0);
                out << line;

                for (auto* contender : { floorName, "Log", "1/x", "Atan" })
                {
                    const auto* figure = find (renderBenchmarkName (contender, voices, block));
                    std::snprintf (line, sizeof (line), " %7.3f %5.2fx", figure != nullptr ? figure->nsPerVoiceSample : 0.0,
                                   figure != nullptr && stock != nullptr && stock->nsPerVoiceSample > 0.0
                                       ? figure->nsPerVoiceSample / stock->nsPerVoiceSample : 0.0);
                    out << line;
                }

                out << "\n";
            }
        }

        out << "128 voices at " << (int) hostRate << " Hz, share of one core (block 256):";

        for (auto* contender : { stockName, "Log", "1/x", "Atan" })
            if (const auto* figure = find (renderBenchmarkName (contender, 128, 256)))
                out << "  " << contender << " " << juce::String (figure->nsPerVoiceSample * 128 * hostRate * 1.0e-7, 2) << "%";

        out << "\n";

        const auto* stock = find (renderBenchmarkName (stockName, 128, 256));
        out << "Each version of the mixing step, 128 voices, block 256, ratio to the stock voice:\n";

        for (auto set : allInstructionSets)
        {
            out << "  " << VoiceMixer::getName (set) << ":";

            for (auto* curve : { "Log", "1/x", "Atan" })
            {
                const auto* figure = find (renderBenchmarkName (curve, 128, 256) + "/" + instructionSetTag (set));
                std::snprintf (line, sizeof (line), "  %s %.3f ns %.2fx", curve, figure != nullptr ? figure->nsPerVoiceSample : 0.0,
                               figure != nullptr && stock != nullptr && stock->nsPerVoiceSample > 0.0
                                   ? figure->nsPerVoiceSample / stock->nsPerVoiceSample : 0.0);
                out << (figure != nullptr ? line : "  (not run)");
            }

            out << "\n";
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

    juce::String startLoad = loadAverage();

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
    const std::pair<const char*, Contender> contenders[] = {
        { stockName, Contender::stock }, { floorName, Contender::floor },
        { "Log", Contender::log },       { "1/x", Contender::inverse }, { "Atan", Contender::atan },
    };

    for (auto voices : voiceCounts)
        for (auto block : blockSizes)
            for (const auto& [name, contender] : contenders)
                benchmark::RegisterBenchmark (renderBenchmarkName (name, voices, block).c_str(), render, contender, voices, block,
                                              std::optional<VoiceMixer::InstructionSet>())
                    ->Unit (benchmark::kMillisecond);

    for (auto set : allInstructionSets)
        for (const auto& [name, contender] : contenders)
            if (contender != Contender::stock && contender != Contender::floor)
                benchmark::RegisterBenchmark ((renderBenchmarkName (name, 128, 256) + "/" + instructionSetTag (set)).c_str(),
                                              render, contender, 128, 256, std::optional<VoiceMixer::InstructionSet> (set))
                    ->Unit (benchmark::kMillisecond);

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
