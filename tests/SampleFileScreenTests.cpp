// What SampleFileScreen lets through to the framework's readers: WAV and AIFF
// headers walked as the readers walk them, against the file's size and against
// what the readers decode; the length cut to the whole frames the file holds;
// FLAC streams without a length; and files of every kind that the framework
// itself writes, metadata included, which must all still load.

#include "CraftedSampleFiles.h"
#include "SampleFileFixture.h"
#include "SampleFileScreen.h"
#include "SampleFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC
 #include <unistd.h>
#endif

namespace
{

using namespace crafted;

/** Ten stereo 16-bit frames, left rising, right falling. */
CraftedBytes tenStereoFrames()
{
    // Each frame is two 16-bit samples, so ten frames make 40 bytes. The right channel's negative
    // value is cast to std::uint32_t, whose low 16 bits are the two's-complement sample.
    CraftedBytes sound;
    for (int i = 0; i < 10; ++i)
        sound.le16 ((std::uint32_t) (i * 1000)).le16 ((std::uint32_t) (-i * 1000));
    return sound;
}

// 40 bytes at 4 bytes per stereo 16-bit frame give the 10 frames most cases expect.
CraftedBytes dataChunk() { return riffChunk ("data", tenStereoFrames()); }

/** A "fmt " chunk of the extensible kind (40 bytes) with the given sub-format. */
CraftedBytes extensibleFmt (std::uint32_t channels, std::uint32_t bits, std::uint32_t subFormat, std::uint32_t length = 40)
{
    CraftedBytes body;
    // The body holds the 0xfffe format tag, channels, rate, byte rate, block align, bits, an
    // extension size of 22, valid bits and a channel mask of 3. subFormat fills the leading field
    // of the 16-byte sub-format identifier; the cases use 1 for integer and 3 for float.
    body.le16 (0xfffe).le16 (channels).le32 (44100).le32 (44100 * channels * bits / 8).le16 (channels * bits / 8).le16 (bits)
        .le16 (22).le16 (bits).le32 (3)
        .le32 (subFormat).le16 (0).le16 (0x10).byte (0x80).byte (0).byte (0).byte (0xaa).byte (0).byte (0x38).byte (0x9b).byte (0x71);
    // The full body is 2+2+4+4+2+2+2+2+4+16 = 40 bytes. A length of 24 cuts off the sub-format
    // identifier, which gives the "too short for its kind" case.
    body.data.resize (length);
    return riffChunk ("fmt ", body);
}

CraftedBytes xmlChunk (const char* type, const juce::String& text)
{
    CraftedBytes body;
    // Four zero bytes follow the text inside the body, so the chunks the screen accepts here end
    // in nulls after the XML.
    body.text (text.toRawUTF8()).fill (4, 0);
    return riffChunk (type, body);
}

// Nesting 64 elements deep passes and 65 is refused, so depth is counted per opened element.
juce::String nested (int depth)
{
    juce::String text ("<?xml version=\"1.0\"?>");
    for (int i = 0; i < depth; ++i) text << "<a>";
    for (int i = 0; i < depth; ++i) text << "</a>";
    return text;
}

// Samples are written big-endian as AIFF stores them; 10 frames of 2 channels take 40 bytes.
CraftedBytes bigEndianSound (int frames, int channels)
{
    CraftedBytes sound;
    for (int i = 0; i < frames * channels; ++i)
        sound.be16 ((std::uint32_t) (i * 300));
    return sound;
}

struct ScreenCase
{
    const char* what;
    const char* suffix;
    CraftedBytes bytes;
    juce::int64 expectedLength;   // -1: no reader
};

class SampleFileScreening : public ::testing::Test
{
protected:
    // registerSampleFormats fills formats. The unclaimed ".xyz" file below is refused although it
    // is a valid WAV, so the file's suffix decides which reader is tried.
    SampleFileScreening() { registerSampleFormats (formats); }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        return SampleFileScreen::createReaderFor (formats, file);
    }

    void runCases (const std::vector<ScreenCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Every case reuses the name "case" plus its suffix, so only the suffix and the bytes
            // differ between cases.
            const auto file = files.folder.getChildFile (juce::String ("case") + c.suffix);
            ASSERT_TRUE (c.bytes.writeTo (file));

            const auto reader = open (file);

            if (c.expectedLength < 0)
            {
                EXPECT_EQ (reader, nullptr);
                continue;
            }

            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, c.expectedLength);

            // Everything the length promises reads, and reading past it gives silence.
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples + 4);
            EXPECT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = (int) reader->lengthInSamples; i < buffer.getNumSamples(); ++i)
                    EXPECT_EQ (buffer.getSample (ch, i), 0.0f) << ch << ", " << i;
        }
    }

    SampleFileFixture files;
    juce::AudioFormatManager formats;
};

TEST_F (SampleFileScreening, WaveChunksAreWalkedAsTheReaderWalksThem)
{
    // Format tag 1 (integer PCM), 2 channels, 44100 Hz, 16 bits: 4 bytes per frame.
    const auto fmt = fmtChunk (1, 2, 44100, 16);
    CraftedBytes manyJunkChunks, tooManyJunkChunks;
    // Each JUNK chunk is an 8-byte header and a 2-byte body. 4000 of them plus the format and data
    // chunks pass, while 4097 are refused, so the screen caps the number of chunks it walks
    // between those counts.
    for (int i = 0; i < 4000; ++i) manyJunkChunks.append (riffChunk ("JUNK", CraftedBytes().fill (2, 0)));
    for (int i = 0; i < 4097; ++i) tooManyJunkChunks.append (riffChunk ("JUNK", CraftedBytes().fill (2, 0)));

    CraftedBytes megabyte, overMegabyte;
    // The body is "INFO" plus "ICMT" plus a 4-byte size plus (1 << 20) - 12 bytes, which is
    // exactly 1048576 bytes. Two more bytes make the list that is refused.
    megabyte.tag ("INFO").tag ("ICMT").le32 ((1 << 20) - 12).fill ((1 << 20) - 12, 'a');
    overMegabyte.append (megabyte).fill (2, 'a');

    // A data size larger than the file, or 0xffffffff, is cut to the 40 bytes present, giving 10
    // frames. A RIFF size of 4 + 24 covers only "WAVE" and the 24-byte format chunk, so the data
    // lies outside it. Three stray bytes are fewer than a chunk header and are ignored. A header
    // cut after one byte of its size is refused. A zero-size unknown chunk is refused before the
    // format chunk but not after the data.
    const std::vector<ScreenCase> cases {
        { "a plain file", ".wav", wavFile ({ fmt, dataChunk() }), 10 },
        { "the suffix in capitals", ".WAV", wavFile ({ fmt, dataChunk() }), 10 },
        { "a data chunk claiming more than the file holds", ".wav",
          wavFile ({ fmt, CraftedBytes().tag ("data").le32 (4000).append (tenStereoFrames()) }), 10 },
        { "a data chunk of unknown size, as written while recording", ".wav",
          wavFile ({ fmt, CraftedBytes().tag ("data").le32 (0xffffffff).append (tenStereoFrames()) }, 0xffffffff), 10 },
        { "the RIFF size ending before the data chunk", ".wav", wavFile ({ fmt, dataChunk() }, 4 + 24), -1 },
        { "no data chunk", ".wav", wavFile ({ fmt }), -1 },
        { "no format chunk", ".wav", wavFile ({ dataChunk() }), -1 },
        { "a format chunk beyond the file", ".wav", wavFile ({ dataChunk(), CraftedBytes().tag ("fmt ").le32 (16).le16 (1) }), -1 },
        { "a format chunk shorter than its fields", ".wav",
          wavFile ({ riffChunk ("fmt ", CraftedBytes().le16 (1).le16 (2).le32 (44100).le32 (0)), dataChunk() }), -1 },
        { "an unknown chunk of size 0 before the format: the reader stops there", ".wav",
          wavFile ({ riffChunk ("JUNK", {}), fmt, dataChunk() }), -1 },
        { "an unknown chunk of size 0 after the data", ".wav", wavFile ({ fmt, dataChunk(), riffChunk ("JUNK", {}) }), 10 },
        { "4000 chunks", ".wav", wavFile ({ fmt, manyJunkChunks, dataChunk() }), 10 },
        { "4097 chunks", ".wav", wavFile ({ fmt, tooManyJunkChunks, dataChunk() }), -1 },
        { "three stray bytes at the end", ".wav", wavFile ({ fmt, dataChunk(), CraftedBytes().fill (3, 7) }), 10 },
        { "a metadata chunk's header cut at the end", ".wav", wavFile ({ fmt, dataChunk(), CraftedBytes().tag ("LIST").byte (1) }), -1 },

        // Metadata the reader parses: inside the file, its counts inside the chunk.
        { "an info list of 1 MiB", ".wav", wavFile ({ fmt, riffChunk ("LIST", megabyte), dataChunk() }), 10 },
        { "an info list over 1 MiB", ".wav", wavFile ({ fmt, riffChunk ("LIST", overMegabyte), dataChunk() }), -1 },
        { "an info list beyond the file", ".wav", wavFile ({ fmt, dataChunk(), CraftedBytes().tag ("LIST").le32 (100).tag ("INFO") }), -1 },
        { "a label shorter than its identifier", ".wav",
          wavFile ({ fmt, riffChunk ("LIST", CraftedBytes().tag ("adtl").tag ("labl").le32 (2).fill (2, 0)), dataChunk() }), -1 },
        { "a text span shorter than its fields", ".wav",
          wavFile ({ fmt, riffChunk ("LIST", CraftedBytes().tag ("adtl").tag ("ltxt").le32 (12).fill (12, 0)), dataChunk() }), -1 },
        { "a label running past its list", ".wav",
          wavFile ({ fmt, riffChunk ("LIST", CraftedBytes().tag ("adtl").tag ("labl").le32 (40).le32 (1).text ("ab")), dataChunk() }), -1 },
        { "a label and a text span that fit", ".wav",
          wavFile ({ fmt, riffChunk ("LIST", CraftedBytes().tag ("adtl").tag ("labl").le32 (6).le32 (1).text ("a").byte (0)
                                                          .tag ("ltxt").le32 (20).fill (20, 0)), dataChunk() }), 10 },
        { "a loop chunk with the loops it counts", ".wav",
          wavFile ({ fmt, riffChunk ("smpl", CraftedBytes().fill (28, 0).le32 (2).le32 (0).fill (48, 0)), dataChunk() }), 10 },
        { "a loop chunk counting one loop more", ".wav",
          wavFile ({ fmt, riffChunk ("smpl", CraftedBytes().fill (28, 0).le32 (3).le32 (0).fill (48, 0)), dataChunk() }), -1 },
        { "a cue chunk counting one point more", ".wav",
          wavFile ({ fmt, riffChunk ("cue ", CraftedBytes().le32 (2).fill (24, 0)), dataChunk() }), -1 },

        // XML metadata goes to the framework's XML parser.
        { "a plain XML chunk", ".wav",
          wavFile ({ fmt, xmlChunk ("iXML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><NOTE>a &amp; b&#10;</NOTE></BWFXML>"), dataChunk() }), 10 },
        { "XML nested 64 deep", ".wav", wavFile ({ fmt, xmlChunk ("axml", nested (64)), dataChunk() }), 10 },
        { "XML nested 65 deep", ".wav", wavFile ({ fmt, xmlChunk ("axml", nested (65)), dataChunk() }), -1 },
        { "XML with a processing instruction among its children", ".wav",
          wavFile ({ fmt, xmlChunk ("iXML", "<BWFXML><?pi x?><NOTE/></BWFXML>"), dataChunk() }), 10 },
        { "XML with text after a processing instruction among its children", ".wav",
          wavFile ({ fmt, xmlChunk ("iXML", "<BWFXML><?pi x?>text</BWFXML>"), dataChunk() }), -1 },
        { "XML with an entity reference", ".wav", wavFile ({ fmt, xmlChunk ("iXML", "<BWFXML>&x;</BWFXML>"), dataChunk() }), -1 },
        { "XML cut inside a tag", ".wav", wavFile ({ fmt, xmlChunk ("iXML", "<BWFXML><NOTE a=\"1\""), dataChunk() }), -1 },
        { "XML in UTF-16", ".wav",
          wavFile ({ fmt, riffChunk ("iXML", CraftedBytes().byte (0xff).byte (0xfe).le16 ('<').le16 ('a').le16 ('/').le16 ('>')), dataChunk() }), -1 },
        { "XML that is no UTF-8", ".wav", wavFile ({ fmt, riffChunk ("iXML", CraftedBytes().text ("<a>").byte (0xc3).text ("</a>")), dataChunk() }), -1 },
    };

    // In the metadata cases above, a label of 2 bytes cannot hold its 4-byte identifier. A text
    // span needs 20 bytes, and 12 are refused. The loop chunk has 28 bytes, a count, 4 more bytes,
    // and then 48 bytes, which is room for two 24-byte loops but not three. A cue count of 2 fits
    // only one 24-byte point.
    runCases (cases);
}

TEST_F (SampleFileScreening, WaveFormatsAreThoseTheReaderDecodes)
{
    const auto data = dataChunk();   // 40 bytes

    // Frames are the 40 data bytes divided by channels × bits / 8. At 8 bits that is 2 bytes per
    // frame, giving 20 frames. At 24 bits it is 6 bytes, giving 6 frames with 4 bytes dropped. At
    // 32 bits it is 8 bytes, giving 5 frames. When two format chunks appear, the later stereo one
    // rules, giving 10 frames; the mono one would give 20. 2881 channels are refused even though
    // the data holds exactly one 5762-byte frame. Rates run from 1000 to 768000 Hz, and -44100
    // cast to unsigned is far above that.
    const std::vector<ScreenCase> cases {
        { "8 bits", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 8), data }), 20 },
        { "24 bits", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 24), data }), 6 },
        { "32-bit integers", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 32), data }), 5 },
        { "32-bit floats", ".wav", wavFile ({ fmtChunk (3, 2, 44100, 32), data }), 5 },
        { "12 bits", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 12), data }), -1 },
        { "0 bits", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 0), data }), -1 },
        { "16-bit floats", ".wav", wavFile ({ fmtChunk (3, 2, 44100, 16), data }), -1 },
        { "64-bit floats", ".wav", wavFile ({ fmtChunk (3, 1, 44100, 64), data }), -1 },
        { "a compressed format (ADPCM)", ".wav", wavFile ({ fmtChunk (2, 2, 44100, 16), data }), -1 },
        { "0 channels", ".wav", wavFile ({ fmtChunk (1, 0, 44100, 16), data }), -1 },
        { "65535 channels", ".wav", wavFile ({ fmtChunk (1, 65535, 44100, 16), data }), -1 },
        { "2880 channels of 16 bits", ".wav", wavFile ({ fmtChunk (1, 2880, 44100, 16), riffChunk ("data", CraftedBytes().fill (5760, 1)) }), 1 },
        { "2881 channels of 16 bits", ".wav", wavFile ({ fmtChunk (1, 2881, 44100, 16), riffChunk ("data", CraftedBytes().fill (5762, 1)) }), -1 },
        { "extensible, integer", ".wav", wavFile ({ extensibleFmt (2, 16, 1), data }), 10 },
        { "extensible, float", ".wav", wavFile ({ extensibleFmt (2, 32, 3), data }), 5 },
        { "extensible, an unknown kind", ".wav", wavFile ({ extensibleFmt (2, 16, 2), data }), -1 },
        { "extensible, too short for its kind", ".wav", wavFile ({ extensibleFmt (2, 16, 1, 24), data }), -1 },
        { "a second format chunk replacing the first", ".wav", wavFile ({ fmtChunk (1, 1, 44100, 16), fmtChunk (1, 2, 44100, 16), data }), 10 },
        { "a second format chunk no reader decodes", ".wav", wavFile ({ fmtChunk (1, 2, 44100, 16), fmtChunk (1, 2, 44100, 20), data }), -1 },
        { "999 Hz", ".wav", wavFile ({ fmtChunk (1, 2, 999, 16), data }), -1 },
        { "1000 Hz", ".wav", wavFile ({ fmtChunk (1, 2, 1000, 16), data }), 10 },
        { "768 kHz", ".wav", wavFile ({ fmtChunk (1, 2, 768000, 16), data }), 10 },
        { "768001 Hz", ".wav", wavFile ({ fmtChunk (1, 2, 768001, 16), data }), -1 },
        { "a negative rate", ".wav", wavFile ({ fmtChunk (1, 2, (std::uint32_t) -44100, 16), data }), -1 },
        { "0 Hz", ".wav", wavFile ({ fmtChunk (1, 2, 0, 16), data }), -1 },
    };

    runCases (cases);
}

TEST_F (SampleFileScreening, Rf64SizesComeFromItsFirstChunk)
{
    const auto ds64 = [] (std::uint64_t riffSize, std::uint64_t dataSize)
    {
        // riffSize and dataSize fill the first two 64-bit fields; the sample count and table
        // length are zero.
        return riffChunk ("ds64", CraftedBytes().le64 (riffSize).le64 (dataSize).le64 (0).le32 (0));
    };

    const auto rf64 = [] (std::initializer_list<CraftedBytes> chunks)
    {
        // The RIFF size of 0xffffffff, with "RIFF" overwritten by "RF64", sends the screen to the
        // ds64 chunk for the real sizes.
        auto file = wavFile (chunks, 0xffffffff);
        std::memcpy (file.data.data(), "RF64", 4);
        return file;
    };

    // A data size of 0xffffffff means its real size comes from ds64.
    const auto data = CraftedBytes().tag ("data").le32 (0xffffffff).append (tenStereoFrames());

    // A claim of 2^30 bytes is cut to the 40 bytes present, giving 10 frames. A claim of 2^62 is
    // refused outright rather than cut.
    const std::vector<ScreenCase> cases {
        { "RF64", ".wav", rf64 ({ ds64 (200, 40), fmtChunk (1, 2, 44100, 16), data }), 10 },
        { "RF64 claiming more data than the file holds", ".wav", rf64 ({ ds64 (1u << 30, 1u << 30), fmtChunk (1, 2, 44100, 16), data }), 10 },
        { "RF64 claiming 2^62 bytes of data", ".wav", rf64 ({ ds64 (1u << 30, (std::uint64_t) 1 << 62), fmtChunk (1, 2, 44100, 16), data }), -1 },
        { "RF64 without its size chunk", ".wav", rf64 ({ fmtChunk (1, 2, 44100, 16), data }), -1 },
    };

    runCases (cases);
}

TEST_F (SampleFileScreening, AiffChunksAndFormatsAreWalkedAsTheReaderWalksThem)
{
    // As the cases vary them, the arguments are channels, frame count, bits and rate, plus an
    // optional compression type.
    const auto comm = commChunk (2, 10, 16, 44100.0);
    const auto ssnd = ssndChunk (bigEndianSound (10, 2));

    // The body is a 32-bit big-endian tag count, then each tag zero-padded to 50 bytes, or 118 for
    // "Electronic/Dance", then tail bytes of 'A'. Two leftover tail bytes are refused, so the tags
    // must use up the chunk exactly.
    const auto cate = [] (std::initializer_list<const char*> tags, size_t tail)
    {
        CraftedBytes body;
        body.be32 ((std::uint32_t) tags.size());

        for (const auto* t : tags)
        {
            const auto size = juce::String (t) == "Electronic/Dance" ? 118u : 50u;
            CraftedBytes one;
            one.text (t);
            one.data.resize (size, 0);
            body.append (one);
        }

        return iffChunk ("cate", body.fill (tail, 'A'));
    };

    // Two markers, each an id, a position and a Pascal string padded to an even length.
    CraftedBytes twoMarkers;
    // Marker 1 at 0 has a count byte of 3 and "one", 4 bytes in all. Marker 2 at 5 has a count
    // byte of 2, "tw" and one pad byte, also 4 bytes. Both strings therefore end on even lengths.
    twoMarkers.be16 (1).be32 (0).byte (3).text ("one").be16 (2).be32 (5).byte (2).text ("tw").byte (0);
    CraftedBytes comments;
    // One comment: a 4-byte timestamp, marker 1, length 3, "abc" and one pad byte. A stated length
    // of 300 with the same bytes is refused.
    comments.be16 (1).be32 (0).be16 (1).be16 (3).text ("abc").byte (0);

    // With 16 bits and 2 channels, 4 bytes make a frame. 8 bits over the 40-byte sound data gives
    // 20 frames, and 24 bits gives 6. A frame count of 1000 or an SSND size of 4008 is cut to the
    // 10 frames present. Sound data before the format chunk still loads, while a version chunk
    // before it in AIFF-C is refused. An offset of -8, read as unsigned, or of 1000 points past
    // the file.
    const std::vector<ScreenCase> cases {
        { "a plain file", ".aiff", aiffFile ({ comm, ssnd }), 10 },
        { "the other suffix", ".aif", aiffFile ({ comm, ssnd }), 10 },
        { "AIFF-C, big-endian", ".aif", aiffFile ({ commChunk (2, 10, 16, 44100.0, "NONE"), ssnd }, "AIFC"), 10 },
        { "AIFF-C, little-endian", ".aif", aiffFile ({ commChunk (2, 10, 16, 44100.0, "sowt"), ssnd }, "AIFC"), 10 },
        { "AIFF-C, floats", ".aif", aiffFile ({ commChunk (1, 10, 32, 44100.0, "fl32"), ssnd }, "AIFC"), 10 },
        { "AIFF-C, a compression no reader decodes", ".aif", aiffFile ({ commChunk (2, 10, 16, 44100.0, "ima4"), ssnd }, "AIFC"), -1 },
        { "8 bits", ".aif", aiffFile ({ commChunk (2, 20, 8, 44100.0), ssnd }), 20 },
        { "24 bits", ".aif", aiffFile ({ commChunk (2, 6, 24, 44100.0), ssnd }), 6 },
        { "12 bits", ".aif", aiffFile ({ commChunk (2, 10, 12, 44100.0), ssnd }), -1 },
        { "floats of 16 bits", ".aif", aiffFile ({ commChunk (2, 10, 16, 44100.0, "fl32"), ssnd }, "AIFC"), -1 },
        { "a format chunk shorter than its fields", ".aif",
          aiffFile ({ iffChunk ("COMM", CraftedBytes().be16 (2).be32 (10).be16 (16).fill (8, 0)), ssnd }), -1 },
        { "a format chunk cut inside its compression type", ".aif",
          aiffFile ({ iffChunk ("COMM", CraftedBytes().be16 (2).be32 (10).be16 (16).extended (44100.0).be16 (0)), ssnd }), -1 },
        { "a rate of 999 Hz", ".aif", aiffFile ({ commChunk (2, 10, 16, 999.0), ssnd }), -1 },
        { "a rate of 768 kHz", ".aif", aiffFile ({ commChunk (2, 10, 16, 768000.0), ssnd }), 10 },
        { "no sound data", ".aif", aiffFile ({ comm }), -1 },
        { "sound data before the format", ".aif", aiffFile ({ ssnd, comm }), 10 },
        { "sound data claiming more than the file holds", ".aif",
          aiffFile ({ commChunk (2, 1000, 16, 44100.0), ssndChunk (bigEndianSound (10, 2), 4008) }), 10 },
        { "a format claiming more frames than the sound data holds", ".aif", aiffFile ({ commChunk (2, 1000, 16, 44100.0), ssnd }), 10 },
        { "sound data at a negative offset", ".aif",
          aiffFile ({ comm, iffChunk ("SSND", CraftedBytes().be32 ((std::uint32_t) -8).be32 (0).append (bigEndianSound (10, 2))) }), -1 },
        { "sound data at an offset beyond the file", ".aif",
          aiffFile ({ comm, iffChunk ("SSND", CraftedBytes().be32 (1000).be32 (0).append (bigEndianSound (10, 2))) }), -1 },
        { "a version the reader stops at, before the format", ".aif",
          aiffFile ({ iffChunk ("FVER", CraftedBytes().be32 (1)), comm, ssnd }, "AIFC"), -1 },
        { "markers and comments that fit", ".aif", aiffFile ({ comm, iffChunk ("MARK", CraftedBytes().be16 (2).append (twoMarkers)), iffChunk ("COMT", comments), ssnd }), 10 },
        { "a marker count beyond the chunk", ".aif", aiffFile ({ comm, iffChunk ("MARK", CraftedBytes().be16 (3).append (twoMarkers)), ssnd }), -1 },
        { "a comment longer than the chunk", ".aif",
          aiffFile ({ comm, iffChunk ("COMT", CraftedBytes().be16 (1).be32 (0).be16 (1).be16 (300).text ("abc")), ssnd }), -1 },
        { "a marker chunk beyond the file", ".aif", aiffFile ({ comm, ssnd, CraftedBytes().tag ("MARK").be32 (1000).be16 (1) }), -1 },
        { "category tags", ".aif", aiffFile ({ comm, cate ({ "Drums", "Electronic/Dance", "Loop" }, 0), ssnd }), 10 },
        { "category tags with two bytes left over", ".aif", aiffFile ({ comm, cate ({ "Drums" }, 2), ssnd }), -1 },
        { "a category tag without its end", ".aif",
          aiffFile ({ comm, iffChunk ("cate", CraftedBytes().be32 (1).text ("Drums").fill (45, 'a')), ssnd }), -1 },
        { "a category chunk shorter than its count", ".aif", aiffFile ({ comm, iffChunk ("cate", CraftedBytes().be16 (1)), ssnd }), -1 },
    };

    runCases (cases);
}

TEST_F (SampleFileScreening, FilesTheFrameworkWritesWithMetadataStillLoad)
{
    // Every metadata chunk the framework's writers make, as other software makes them too.
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "a description");
    metadata.set (juce::WavAudioFormat::bwavCodingHistory, "A=PCM,F=44100,W=16,M=stereo");
    metadata.set (juce::WavAudioFormat::internationalStandardRecordingCode, "GBAYE6700149");
    metadata.set (juce::WavAudioFormat::aswgProject, "a project & more");
    metadata.set (juce::WavAudioFormat::riffInfoArtist, "an artist");
    metadata.set (juce::WavAudioFormat::riffInfoComment, "a comment");
    metadata.set (juce::WavAudioFormat::acidBeats, "4");
    metadata.set (juce::WavAudioFormat::acidTempo, "120.0");
    metadata.set (juce::WavAudioFormat::acidRootSet, "1");
    metadata.set (juce::WavAudioFormat::acidRootNote, "60");
    metadata.set (juce::WavAudioFormat::tracktionLoopInfo, "<LOOPINFO/>");
    metadata.set ("MidiUnityNote", "60");
    metadata.set ("LowNote", "0");
    metadata.set ("HighNote", "127");
    metadata.set ("NumSampleLoops", "2");
    metadata.set ("Loop0Start", "10");
    metadata.set ("Loop0End", "100");
    metadata.set ("Loop1Start", "200");
    metadata.set ("Loop1End", "300");
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "10");
    metadata.set ("Cue1Identifier", "2");
    metadata.set ("Cue1Offset", "20");
    metadata.set ("NumCueLabels", "2");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "first");
    metadata.set ("CueLabel1Identifier", "2");
    metadata.set ("CueLabel1Text", "second one");
    metadata.set ("NumCueNotes", "1");
    metadata.set ("CueNote0Identifier", "1");
    metadata.set ("CueNote0Text", "a note");
    metadata.set ("NumCueRegions", "1");
    metadata.set ("CueRegion0Identifier", "2");
    metadata.set ("CueRegion0SampleLength", "50");
    metadata.set ("CueRegion0Text", "a region");

    juce::AudioBuffer<float> tone (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        tone.setSample (1, i, -0.25f * std::sin ((float) i * 0.03f));
    }

    struct Written { const char* name; juce::AudioFormat* format; const char* chunks[8]; };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const Written written[] = {
        { "meta.wav", &wav, { "bext", "iXML", "axml", "smpl", "inst", "cue ", "LIST", "acid" } },
        { "meta.aiff", &aiff, { "MARK", "COMT", "INST" } },
        { "meta.flac", &flac, {} },
        { "meta.ogg", &ogg, {} },
    };

    for (const auto& w : written)
    {
        SCOPED_TRACE (w.name);
        const auto file = files.folder.getChildFile (w.name);
        auto aiffMetadata = metadata;

        {
            // The inner scope destroys the writer, which finishes and closes the file before its
            // bytes are read back below.
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
            std::unique_ptr<juce::AudioFormatWriter> writer (w.format->createWriterFor (stream.get(), 44100.0, 2, 16,
                                                                                         w.format == &aiff ? aiffMetadata : metadata, 0));
            ASSERT_NE (writer, nullptr);
            // The writer now owns the stream, so the unique_ptr gives it up to avoid a second
            // delete.
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
        }

        // The chunks are there, so the checks above really met them.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto* end = begin + bytes.getSize();

        // Entries not listed in chunks are null and skipped. Each listed four-character identifier
        // is searched for anywhere in the file's bytes.
        for (const auto* chunk : w.chunks)
        {
            if (chunk != nullptr)
            {
                EXPECT_NE (std::search (begin, end, chunk, chunk + 4), end) << chunk;
            }
        }

        // Files with every metadata chunk these writers produce must still pass the screen with
        // their full 1000 frames.
        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 1000);
        EXPECT_EQ (reader->numChannels, 2u);
    }
}

TEST_F (SampleFileScreening, AFlacStreamWithoutALengthIsReadForTheKeptSecondsOnly)
{
    // A FLAC stream written to a pipe records no length; its reader would decode
    // the whole file to count it. The stream info then claims the kept length.
    const auto write = [this] (const juce::String& name, double rate, int numSamples)
    {
        juce::AudioBuffer<float> tone (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            tone.setSample (0, i, 0.5f);

        const auto file = files.folder.getChildFile (name);
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
        writer.reset();

        // Zero the 36-bit length: the low nibble of stream info byte 13, and bytes 14 to 17.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // A FLAC file starts with the 4-byte "fLaC" marker and a 4-byte block header, so stream
        // info begins at byte 8.
        auto* info = static_cast<unsigned char*> (bytes.getData()) + 8;
        // The high nibble of byte 13 belongs to the bits-per-sample field and is kept; only the
        // low nibble is part of the length.
        info[13] &= 0xf0;
        std::memset (info + 14, 0, 4);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    {
        const auto file = write ("short.flac", 8000.0, 2000);
        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 80004) << "ten seconds at 8 kHz and four more";

        // The claimed 80004 samples read successfully. Only samples 0 to 1999 hold the written
        // 0.5, and the rest are zeros.
        juce::AudioBuffer<float> buffer (1, 80004);
        ASSERT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
        EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-4f);
        EXPECT_NEAR (buffer.getSample (0, 1999), 0.5f, 1.0e-4f);
        EXPECT_EQ (buffer.getSample (0, 2000), 0.0f) << "past the file's end: silence";
        EXPECT_EQ (buffer.getSample (0, 80003), 0.0f);
    }

    {
        // One that is longer than the kept part is read only as far as that.
        const auto file = write ("long.flac", 8000.0, 8000 * 30);
        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 80004);
    }
}

TEST_F (SampleFileScreening, OnlyRegularFilesAreOpened)
{
    const auto real = files.writeWav ("real.wav", 44100.0, 1, 100);
    // A directory whose name ends in ".wav" must be refused although its suffix matches a reader.
    const auto directory = files.folder.getChildFile ("folder.wav");
    ASSERT_TRUE (directory.createDirectory());

    EXPECT_NE (open (real), nullptr);
    EXPECT_EQ (open (directory), nullptr);
    EXPECT_EQ (open (files.folder.getChildFile ("missing.wav")), nullptr);
    // A valid WAV under a suffix no registered format claims is refused, so the contents alone do
    // not open a file.
    EXPECT_EQ (open (files.writeWav ("unclaimed.xyz", 44100.0, 1, 100)), nullptr);

   #if JUCE_LINUX || JUCE_MAC
    // A link to a file is read as the file; a link to a device or in a loop is not.
    const auto link = files.folder.getChildFile ("link.wav");
    const auto device = files.folder.getChildFile ("null.wav");
    const auto loop = files.folder.getChildFile ("loop.wav");
    // A link to a regular file opens as that file.
    ASSERT_EQ (symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // /dev/zero is a device, so the link is refused despite its ".wav" suffix.
    ASSERT_EQ (symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    // The link points to itself, so resolving it never reaches a file and it is refused.
    ASSERT_EQ (symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);

    EXPECT_NE (open (link), nullptr);
    EXPECT_EQ (open (device), nullptr);
    EXPECT_EQ (open (loop), nullptr);
   #endif
}

} // namespace
