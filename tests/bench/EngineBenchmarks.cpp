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
// - A forced reload of 1, 10 and 64 ten-second stereo 16-bit WAV files at
//   44.1 kHz through the processor (loadSamples (true) with the files in
//   "filenames", after a first load that is not timed), side by side with the
//   framework's reader alone reading the same files into reused memory (one
//   AudioBuffer of two channels per file, allocated and touched once before
//   the timing), and with the reader reading into new memory on every load,
//   after freeing the previous load's: what loading cost before the loader
//   reused its sample memory. For 64 files the processor's
//   reload also reports its peak memory: the sample bytes of one list, the
//   resident size before the reload, and its high-water mark during it.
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
// wall-clock time. The files are written once into a temporary folder, when a
// benchmark first needs them, and read through once before any timing, so the
// loads read them from the operating system's cache.

#include "SamplerSoundLog.h"
#include "SamplerVoiceLog.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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
// 64 is the longest list whose every file loads: with n paths, the file at
// index i plays notes below 128 - n only, and a file that gets no note is not
// read, so from 65 paths on fewer files load (from 128 on, none).
constexpr int fileCounts[] = { 1, 10, 64 };
constexpr int peakMemoryFiles = 64;

constexpr auto renderName = "Render/";
constexpr auto stockName = "Stock";
constexpr auto floorName = "Floor";
constexpr auto processorLoadName = "Load/Processor";
constexpr auto readerLoadName = "Load/ReaderReusedMemory";
constexpr auto freshReaderLoadName = "Load/ReaderNewMemory";
constexpr auto voiceSamplesCounter = "voice_samples";

//==============================================================================
/** Ten-second stereo 16-bit WAV files of two sines each, written when first
    asked for and read through once, so that every load finds them in the cache.
*/
class SampleFolder
{
public:
    SampleFolder() : folder (juce::File::createTempFile ("kestro-bench"))
    {
        folder.createDirectory();
    }

    ~SampleFolder() { folder.deleteRecursively(); }

    /** Writes the files up to the count; false when one could not be written. */
    bool ensure (int count)
    {
        const auto numSamples = (int) fileRate * fileSeconds;

        while ((int) files.size() < count)
        {
            const auto f = (int) files.size();
            juce::AudioBuffer<float> audio (2, numSamples);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto frequency = 110.0 * (f % 16 + 1) * (ch + 2) / 2.0 + f;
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
                return false;

            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
            writer.reset();

            // Read once, so that the cache holds it before any load is timed.
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
                return false;

            files.push_back (file);
        }

        return true;
    }

    juce::String joinedPaths (int count) const
    {
        juce::StringArray paths;

        for (int f = 0; f < count && f < (int) files.size(); ++f)
            paths.add (files[(size_t) f].getFullPathName());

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
        if (! samples().ensure (1))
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
/** The process's resident size now and its high-water mark, in bytes; -1 where
    the system does not say. */
struct ResidentMemory
{
    long long now = -1, peak = -1;

    static ResidentMemory read()
    {
        ResidentMemory memory;
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
        {
            const auto kilobytes = [&line] { return std::atoll (line.c_str() + line.find (':') + 1) * 1024LL; };

            if (line.rfind ("VmRSS:", 0) == 0)
                memory.now = kilobytes();
            else if (line.rfind ("VmHWM:", 0) == 0)
                memory.peak = kilobytes();
        }

        return memory;
    }

    /** Starts a new high-water mark from the resident size now; false where the
        system does not allow it. */
    static bool resetPeak()
    {
        std::ofstream clearRefs ("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.close();
        return ! clearRefs.fail();
    }
};

constexpr auto listMegabytes = "list_MB";
constexpr auto residentMegabytes = "resident_before_MB";
constexpr auto peakMegabytes = "peak_during_MB";

void loadThroughProcessor (benchmark::State& state, int count)
{
    if (! samples().ensure (count))
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    VornackKestrophonicAudioProcessor processor;
    processor.setSetting ("filenames", samples().joinedPaths (count));

    // The first load finds no sounds to replace; every timed one is a reload.
    processor.loadSamples (true);

    for (auto _ : state)
    {
        processor.loadSamples (true);

        if (processor.synth.getNumSounds() != count)
        {
            state.SkipWithError ("the processor did not load every file");
            return;
        }
    }

    if (count != peakMemoryFiles)
        return;

    // One more reload, outside the timing, for its memory.
    double listBytes = 0.0;

    for (int i = 0; i < processor.synth.getNumSounds(); ++i)
        if (auto* sound = dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get()))
            listBytes += (double) sound->data->getNumChannels() * (double) sound->data->getNumSamples() * sizeof (float);

    const auto canReset = ResidentMemory::resetPeak();
    const auto before = ResidentMemory::read();
    processor.loadSamples (true);
    const auto after = ResidentMemory::read();

    constexpr auto megabyte = 1024.0 * 1024.0;
    state.counters[listMegabytes] = listBytes / megabyte;

    if (canReset && before.now >= 0 && after.peak >= 0)
    {
        state.counters[residentMegabytes] = (double) before.now / megabyte;
        state.counters[peakMegabytes] = (double) after.peak / megabyte;
    }
}

/** Reads the files with the framework's reader alone, as many samples of each as
    the processor's sound holds. Into reused memory: one buffer of two channels
    per file, allocated and written once before the timing. Into new memory: as
    the loader did before it reused sample memory, each load first frees the
    previous load's buffers and then allocates one per file; the allocator may
    hand the freed memory back to the system and fault in fresh pages.
*/
void readWithFrameworkReader (benchmark::State& state, int count, bool newMemory)
{
    if (! samples().ensure (count))
    {
        state.SkipWithError ("the sample files could not be written");
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto held = (int) (fileRate * fileSeconds) + juce::SamplerSoundLog::extraSamples;
    juce::AudioBuffer<float> reused (newMemory ? 0 : 2 * count, newMemory ? 0 : held);
    reused.clear();

    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;

    for (auto _ : state)
    {
        buffers.clear();

        for (int f = 0; f < count; ++f)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (samples().files[(size_t) f]));

            if (reader == nullptr || reader->numChannels != 2)
            {
                state.SkipWithError ("a file could not be read");
                return;
            }

            if (newMemory)
            {
                buffers.push_back (std::make_unique<juce::AudioBuffer<float>> (2, held));
                reader->read (buffers.back().get(), 0, held, 0, true, true);
                benchmark::DoNotOptimize (buffers.back()->getReadPointer (0));
            }
            else
            {
                juce::AudioBuffer<float> view (reused.getArrayOfWritePointers() + 2 * f, 2, held);
                reader->read (&view, 0, held, 0, true, true);
                benchmark::DoNotOptimize (view.getReadPointer (0));
            }
        }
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

std::string loadBenchmarkName (const char* contender, int files)
{
    return std::string (contender) + "/files:" + std::to_string (files);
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

            const auto counterValue = [&run] (const char* name)
            {
                const auto found = run.counters.find (name);
                return found != run.counters.end() ? found->second.value : 0.0;
            };

            figure.listMegabytes = counterValue (listMegabytes);
            figure.residentMegabytes = counterValue (residentMegabytes);
            figure.peakMegabytes = counterValue (peakMegabytes);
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

        // Rendering, when the run rendered anything.
        if (std::any_of (figures.begin(), figures.end(), [] (const auto& f) { return f.first.rfind (renderName, 0) == 0; }))
        {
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
        }

        out << "\nForced reload of " << fileSeconds << "-second stereo 16-bit WAV files at " << (int) fileRate
            << " Hz from the file cache, ms per load (CPU time), ratio to the reader alone into reused memory:\n";
        std::snprintf (line, sizeof (line), "  %5s %16s %24s %24s\n", "files", "reader, reused", "reader, new memory", "processor reload");
        out << line;

        for (auto count : fileCounts)
        {
            const auto* read = find (loadBenchmarkName (readerLoadName, count));
            const auto* fresh = find (loadBenchmarkName (freshReaderLoadName, count));
            const auto* load = find (loadBenchmarkName (processorLoadName, count));

            if (read == nullptr && fresh == nullptr && load == nullptr)
                continue;

            const auto ratio = [read] (const Figure* f) { return f != nullptr && read != nullptr && read->milliseconds > 0.0 ? f->milliseconds / read->milliseconds : 0.0; };
            std::snprintf (line, sizeof (line), "  %5d %13.2f ms %12.2f ms %7.2fx %12.2f ms %7.2fx\n", count,
                           read != nullptr ? read->milliseconds : 0.0, fresh != nullptr ? fresh->milliseconds : 0.0, ratio (fresh),
                           load != nullptr ? load->milliseconds : 0.0, ratio (load));
            out << line;
        }

        if (const auto* load = find (loadBenchmarkName (processorLoadName, peakMemoryFiles)))
        {
            out << "Processor reload of " << peakMemoryFiles << " files, memory: the list's samples "
                << juce::String (load->listMegabytes, 1) << " MB; ";

            if (load->peakMegabytes > 0.0)
                out << "resident " << juce::String (load->residentMegabytes, 1) << " MB before the reload, high-water mark "
                    << juce::String (load->peakMegabytes, 1) << " MB during it (+"
                    << juce::String (load->peakMegabytes - load->residentMegabytes, 1) << " MB)\n";
            else
                out << "the system gives no resettable high-water mark\n";
        }

        out.flush();
    }

    juce::String startLoad = loadAverage();

private:
    struct Figure
    {
        double milliseconds = 0.0;
        double nsPerVoiceSample = 0.0;
        double listMegabytes = 0.0, residentMegabytes = 0.0, peakMegabytes = 0.0;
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

    for (auto count : fileCounts)
    {
        benchmark::RegisterBenchmark (loadBenchmarkName (readerLoadName, count).c_str(), readWithFrameworkReader, count, false)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (loadBenchmarkName (freshReaderLoadName, count).c_str(), readWithFrameworkReader, count, true)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (loadBenchmarkName (processorLoadName, count).c_str(), loadThroughProcessor, count)
            ->Unit (benchmark::kMillisecond);
    }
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
