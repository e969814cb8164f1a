// Sample files made to hurt a loader that trusts their headers, one row per kind
// of attack, each loaded through the processor as a saved state would name it.
// Every row must finish within a time bound, without the process growing by
// more than a memory bound, and end skipped or loaded as the loader's rules say.
// The files are crafted byte by byte here (CraftedSampleFiles.h).

#include "CraftedSampleFiles.h"
#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{

using namespace crafted;

/** The process's peak memory so far, in MiB: the larger of its peak address
    space, which counts allocations never touched, and its peak resident size.
    0 where the system does not say. */
double peakMemoryMiB()
{
   #if JUCE_LINUX
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto peakAddressSpace = status.fromFirstOccurrenceOf ("VmPeak:", false, false).getLargeIntValue();
    const auto peakResident = status.fromFirstOccurrenceOf ("VmHWM:", false, false).getLargeIntValue();
    return (double) std::max (peakAddressSpace, peakResident) / 1024.0;   // both in kB
   #else
    return 0.0;
   #endif
}

/** An 8-bit WAV (unsigned samples, 128 is silence) of `held` frames whose data
    chunk claims `claimed` frames. */
CraftedBytes eightBitWav (std::uint32_t held, std::uint32_t claimed, unsigned char value)
{
    CraftedBytes sound;
    sound.fill (held, value);
    return wavFile ({ fmtChunk (1, 1, 44100, 8), CraftedBytes().tag ("data").le32 (claimed).append (sound) });
}

struct Row
{
    const char* what;
    const char* suffix;
    std::function<CraftedBytes()> bytes;
    bool loads;
    std::function<void (juce::SamplerSoundLog&)> check = {};
    int copies = 1;   // the file named this many times over, where one load alone costs too little to see
};

class HostileSampleFiles : public ::testing::Test
{
protected:
    SampleFileFixture files;

    /** Loads the list through a new processor on another thread; fails the test
        (and gives up on the process) when the load does not end in time. */
    int loadWithin (VornackKestrophonicAudioProcessor& processor, const juce::String& filenames, double seconds,
                    const std::function<void()>& unblock = {})
    {
        processor.setSetting ("filenames", filenames);
        auto done = std::async (std::launch::async, [&processor] { processor.loadSamples (true); });

        if (done.wait_for (std::chrono::duration<double> (seconds)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load did not end within " << seconds << " s";

            if (unblock)
            {
                unblock();
                done.wait();
            }
            else
            {
                std::cerr << "giving up: a load hangs" << std::endl;
                std::_Exit (3);
            }
        }

        return processor.synth.getNumSounds();
    }
};

TEST_F (HostileSampleFiles, EachKindOfCraftedFileIsSkippedOrLoadedInBoundedTimeAndMemory)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const Row rows[] = {
        // A frame of 0 bytes: the AIFF reader divides by it when it reads.
        { "38-byte AIFF with 0 bits per sample", ".aif",
          [] { return aiffFile ({ commChunk (1, 1000, 0, 44100.0) }); }, false },

        // Chunk sizes and counts beyond the file: the WAV reader allocates what
        // a loop-point chunk claims and walks every loop it counts.
        { "349-byte WAV whose loop-point chunk claims 2 GB and 2^31 loops", ".wav", []
          {
              CraftedBytes loops;
              loops.fill (28, 0).le32 (0x7fffffff).fill (349 - 12 - 24 - 108 - 8 - 32, 0x11);
              return wavFile ({ fmtChunk (1, 1, 44100, 16), riffChunk ("data", CraftedBytes().fill (100, 0)),
                                CraftedBytes().tag ("smpl").le32 (0x7ffffff0).append (loops) });
          }, false },
        { "WAV whose loop-point chunk counts more loops than it holds", ".wav", []
          {
              return wavFile ({ fmtChunk (1, 1, 44100, 16),
                                riffChunk ("smpl", CraftedBytes().fill (28, 0).le32 (1000000000).le32 (0).fill (24, 0)),
                                riffChunk ("data", CraftedBytes().fill (100, 0)) });
          }, false },
        { "WAV whose cue chunk counts more points than it holds", ".wav", []
          {
              return wavFile ({ fmtChunk (1, 1, 44100, 16), riffChunk ("cue ", CraftedBytes().le32 (0xffffffff).fill (24, 0)),
                                riffChunk ("data", CraftedBytes().fill (100, 0)) });
          }, false },
        { "WAV whose label list runs past the file's end", ".wav", []
          {
              return wavFile ({ fmtChunk (1, 1, 44100, 16), riffChunk ("data", CraftedBytes().fill (100, 0)),
                                CraftedBytes().tag ("LIST").le32 (0x10000000).tag ("adtl").tag ("labl").le32 (2) });
          }, false },

        // Frames larger than the readers' read buffer: no read pass makes progress.
        { "WAV of 1441 channels of 32 bits", ".wav",
          [] { return wavFile ({ fmtChunk (1, 1441, 44100, 32), riffChunk ("data", CraftedBytes().fill (1441 * 4 * 3, 0)) }); }, false },
        { "AIFF of 2881 channels of 16 bits", ".aiff",
          [] { return aiffFile ({ commChunk (2881, 3, 16, 44100.0), ssndChunk (CraftedBytes().fill (2881 * 2 * 3, 0)) }); }, false },
        { "WAV of 1440 channels of 32 bits, the largest frame read", ".wav", []
          {
              CraftedBytes sound;
              for (int frame = 0; frame < 3; ++frame)
                  for (int ch = 0; ch < 1440; ++ch)
                      sound.le32 ((std::uint32_t) ((ch + 1) * (frame + 1)) << 24);
              return wavFile ({ fmtChunk (1, 1440, 44100, 32), riffChunk ("data", sound) });
          }, true, [] (juce::SamplerSoundLog& sound)
          {
              ASSERT_EQ (sound.length, 3);
              ASSERT_EQ (sound.data->getNumChannels(), 2);
              EXPECT_EQ (sound.data->getSample (0, 1), (float) (1 * 2) / 128.0f);
              EXPECT_EQ (sound.data->getSample (1, 2), (float) (2 * 3) / 128.0f);
          } },

        // Rates no file has: the ten-second cap alone would keep 500 million frames.
        { "4 KB WAV claiming a 50 MHz sample rate and 2 GB of data", ".wav", []
          {
              return wavFile ({ fmtChunk (1, 2, 50000000, 16), CraftedBytes().tag ("data").le32 (0x7ffffff0).fill (4096 - 44, 0x22) });
          }, false },
        { "38-byte AIFF claiming 2^29 Hz", ".aif",
          [] { return aiffFile ({ commChunk (2, 0x7fffffff, 16, 536870912.0) }); }, false },
        { "AIFF claiming 2^29 Hz with sound data", ".aif",
          [] { return aiffFile ({ commChunk (1, 0x7fffffff, 16, 536870912.0), ssndChunk (CraftedBytes().fill (64, 3)) }); }, false },

        // A long compressed file: its reader decodes the whole file up front,
        // though the sound keeps ten seconds.
        { "one-hour MP3, named 32 times", ".mp3", [] { return mpegSilence (50000); }, true,
          [] (juce::SamplerSoundLog& sound)
          {
              EXPECT_EQ (sound.sourceSampleRate, 8000.0);
              EXPECT_EQ (sound.length, 80000) << "ten seconds";
          }, 32 },

        // A comment count the chunk cannot hold: the reader reads 65535 comments
        // past the end of the file.
        { "30-byte AIFF with a comment chunk, named 8 times", ".aif", []
          {
              return aiffFile ({ iffChunk ("COMT", CraftedBytes().be16 (0xffff).be32 (0).be16 (0).be16 (0)) });
          }, false, {}, 8 },

        // Values that are no numbers: they would reach the host's output.
        { "float WAV holding NaN and infinities", ".wav", [=]
          {
              return wavFile ({ fmtChunk (3, 1, 48000, 32),
                                riffChunk ("data", CraftedBytes().floats ({ 0.5f, nan, inf, -inf, -0.25f, -nan })) });
          }, true, [] (juce::SamplerSoundLog& sound)
          {
              ASSERT_EQ (sound.length, 6);
              const float expected[] = { 0.5f, 0.0f, 0.0f, 0.0f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

              for (int i = 0; i < 10; ++i)
                  EXPECT_EQ (sound.data->getSample (0, i), expected[i]) << i;
          } },

        // A cut 8-bit file: 8-bit WAV samples are unsigned, and the reader fills
        // what is missing with zero bytes, full negative scale.
        { "8-bit WAV cut after 1000 of 48000 frames", ".wav",
          [] { return eightBitWav (1000, 48000, 0xc0); }, true, [] (juce::SamplerSoundLog& sound)
          {
              ASSERT_EQ (sound.length, 1000) << "only the frames the file holds";
              EXPECT_EQ (sound.data->getSample (0, 0), 0.5f);
              EXPECT_EQ (sound.data->getSample (0, 999), 0.5f);

              for (int i = 1000; i < 1004; ++i)
                  EXPECT_EQ (sound.data->getSample (0, i), 0.0f) << "silence, not -1, at " << i;
          } },
        { "stereo 16-bit WAV cut inside its eighth frame", ".wav", []
          {
              CraftedBytes sound;
              for (int frame = 0; frame < 7; ++frame)
                  sound.le16 (0x4000).le16 (0xc000);
              sound.le16 (0x4000);
              return wavFile ({ fmtChunk (1, 2, 44100, 16), CraftedBytes().tag ("data").le32 (32).append (sound) });
          }, true, [] (juce::SamplerSoundLog& sound)
          {
              ASSERT_EQ (sound.length, 7);
              EXPECT_EQ (sound.data->getSample (0, 6), 0.5f);
              EXPECT_EQ (sound.data->getSample (1, 6), -0.5f);
              EXPECT_EQ (sound.data->getSample (0, 7), 0.0f);
              EXPECT_EQ (sound.data->getSample (1, 7), 0.0f);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto file = files.folder.getChildFile (juce::String ("crafted") + row.suffix);
        ASSERT_TRUE (row.bytes().writeTo (file));

        VornackKestrophonicAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.reloadRequested = false;

        const auto memoryBefore = peakMemoryMiB();
        const auto started = std::chrono::steady_clock::now();
        juce::StringArray list;
        for (int i = 0; i < row.copies; ++i)
            list.add (file.getFullPathName());

        const auto loaded = loadWithin (processor, list.joinIntoString ("\n"), 30.0);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        // Wall time on a machine that may be busy, and under Wine every media
        // file starts a decoder pipeline of its own: a generous bound. Decoding
        // the whole of each one-hour MP3 took over 20 s for the 32 copies.
        EXPECT_LT (seconds, 12.0) << "a generous bound on the load";
        EXPECT_LT (peakMemoryMiB() - memoryBefore, 512.0) << "a generous bound on the load's memory";

        ASSERT_EQ (loaded, row.loads ? row.copies : 0);

        if (row.loads)
        {
            auto& sound = dynamic_cast<juce::SamplerSoundLog&> (*processor.synth.getSound (0));
            row.check (sound);

            // A note plays it, and everything that reaches the output is a number.
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ", " << i;

            // Read again into the memory of sounds that held a loud level of
            // the same size, the file must give the same samples.
            const auto channels = sound.data->getNumChannels();
            const auto held = sound.getNumHeldSamples();
            const auto loud = files.writeWav (juce::String ("loud-") + row.suffix + ".wav", 48000.0, channels,
                                              held - juce::SamplerSoundLog::extraSamples, 0.0, 0.75f);
            juce::StringArray loudList;
            for (int i = 0; i < row.copies; ++i)
                loudList.add (loud.getFullPathName());

            VornackKestrophonicAudioProcessor reused;
            ASSERT_EQ (loadWithin (reused, loudList.joinIntoString ("\n"), 10.0), row.copies);
            const auto* loudMemory = dynamic_cast<juce::SamplerSoundLog&> (*reused.synth.getSound (0)).data->getReadPointer (0);

            const auto allocatedBefore = reused.getSampleMemoryPool().getNumBlocksAllocated();
            ASSERT_EQ (loadWithin (reused, list.joinIntoString ("\n"), 10.0), row.copies);
            EXPECT_EQ (reused.getSampleMemoryPool().getNumBlocksAllocated(), allocatedBefore) << "no new memory";
            auto& again = dynamic_cast<juce::SamplerSoundLog&> (*reused.synth.getSound (0));
            EXPECT_EQ (again.data->getReadPointer (0), loudMemory) << "read into the memory the loud sound had";
            row.check (again);
            ASSERT_EQ (again.getNumHeldSamples(), held);
            ASSERT_EQ (again.data->getNumChannels(), channels);

            for (int ch = 0; ch < channels; ++ch)
                EXPECT_EQ (std::memcmp (again.data->getReadPointer (ch), sound.data->getReadPointer (ch), sizeof (float) * (size_t) held), 0)
                    << "channel " << ch;
        }
    }
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (HostileSampleFiles, AFifoOfAnyClaimedSuffixIsSkippedWithoutBlocking)
{
    // Opening a FIFO for reading waits for a writer, for ever if none comes.
    // Each suffix stands between two real files, whose notes stay theirs.
    const auto before = files.writeWav ("before.wav", 44100.0, 1, 100).getFullPathName();
    const auto after = files.writeWav ("after.wav", 44100.0, 1, 100).getFullPathName();

    for (const auto* suffix : { ".wav", ".bwf", ".aiff", ".aif", ".flac", ".ogg", ".mp3", ".wma", ".wmv", ".asf", ".wm" })
    {
        SCOPED_TRACE (suffix);
        const auto fifo = files.folder.getChildFile (juce::String ("fifo") + suffix);
        ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

        VornackKestrophonicAudioProcessor processor;
        const auto unblock = [&fifo]
        {
            const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        };

        const auto loaded = loadWithin (processor, before + "\n" + fifo.getFullPathName() + "\n" + after, 10.0, unblock);
        ASSERT_EQ (loaded, 2);
        EXPECT_EQ (dynamic_cast<juce::SamplerSoundLog&> (*processor.synth.getSound (0)).midiRootNote, 60);
        EXPECT_EQ (dynamic_cast<juce::SamplerSoundLog&> (*processor.synth.getSound (1)).midiRootNote, 58);

        fifo.deleteFile();
    }
}
#endif

} // namespace
