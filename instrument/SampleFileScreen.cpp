#include "SampleFileScreen.h"

#include "RegularFileInputStream.h"
#include "SamplerSoundLog.h"
#include "XmlTextScreen.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using juce::int64;

constexpr std::uint32_t tag (const char (&name)[5]) noexcept
{
    // A chunk name as the readers compare it: its four bytes read little-endian.
    return (std::uint32_t) (unsigned char) name[0]
         | (std::uint32_t) (unsigned char) name[1] << 8
         | (std::uint32_t) (unsigned char) name[2] << 16
         | (std::uint32_t) (unsigned char) name[3] << 24;
}

std::uint16_t le16 (const unsigned char* p) noexcept { return (std::uint16_t) (p[0] | p[1] << 8); }
std::uint32_t le32 (const unsigned char* p) noexcept { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24; }
std::uint64_t le64 (const unsigned char* p) noexcept { return (std::uint64_t) le32 (p) | (std::uint64_t) le32 (p + 4) << 32; }
std::uint16_t be16 (const unsigned char* p) noexcept { return (std::uint16_t) (p[0] << 8 | p[1]); }
std::uint32_t be32 (const unsigned char* p) noexcept { return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3]; }

/** Reads exactly `size` bytes at `position`; false when the file holds fewer. */
bool readAt (juce::InputStream& in, int64 position, void* dest, int size)
{
    return in.setPosition (position) && in.read (dest, size) == size;
}

bool readBlock (juce::InputStream& in, int64 position, std::uint32_t size, std::vector<unsigned char>& bytes)
{
    bytes.resize (size);
    return size == 0 || readAt (in, position, bytes.data(), (int) size);
}

bool isPlausibleRate (double rate) noexcept
{
    return rate >= SampleFileScreen::minSampleRate && rate <= SampleFileScreen::maxSampleRate;
}

//==============================================================================
/** What the walk before the reader learned about a PCM file: the format as the
    reader will understand it and where its sound data lies. */
struct PcmLayout
{
    bool checked = false;          // false: another reader took over, only the common checks apply
    unsigned int numChannels = 0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    int64 frameBytes = 0;
    int64 dataStart = -1;
    int64 dataEnd = -1;            // the end of the data chunk's claim, or of the file if sooner
};

/** The format fields the readers derive, checked against what they decode. */
bool isDecodableFormat (const PcmLayout& layout) noexcept
{
    const auto bits = layout.bitsPerSample;

    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    if (layout.floatingPoint && bits != 32)
        return false;

    if (layout.numChannels == 0 || layout.numChannels > (unsigned int) SampleFileScreen::maxFrameBytes)
        return false;

    // The reader's own frame size must be the channels' samples, and small
    // enough for its read loop to make progress.
    return layout.frameBytes == (int64) layout.numChannels * (int64) (bits / 8)
        && layout.frameBytes > 0 && layout.frameBytes <= SampleFileScreen::maxFrameBytes
        && isPlausibleRate (layout.sampleRate);
}

/** Sums the metadata the reader will parse; false beyond the bound. */
struct MetadataBudget
{
    int64 used = 0;

    bool take (std::uint32_t bytes) noexcept
    {
        used += bytes;
        return used <= SampleFileScreen::maxMetadataBytes;
    }
};

/** An XML text of a metadata chunk, as the WAV reader makes it a string: up to
    the first zero byte; the reader's parser must be safe on it. */
bool isSafeXmlChunk (const std::vector<unsigned char>& bytes)
{
    const auto* text = reinterpret_cast<const char*> (bytes.data());
    auto size = (size_t) (std::find (bytes.begin(), bytes.end(), 0) - bytes.begin());

    // A byte-order mark would make the reader decode UTF-16, which is not screened.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return false;

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }

    return juce::XmlTextScreen::isSafeToParse (text, size);
}

//==============================================================================
// The WAV reader's walk. It reads the RIFF (or RF64) header, then chunk after
// chunk until the RIFF size or the file ends: "fmt " and "data" set the format
// and the sound data; the metadata chunks are read into memory and parsed; an
// unknown chunk of size 0 stops the walk. The last "fmt " and "data" count.

/** The counts and sub-chunks inside a WAV metadata chunk, against its size. */
bool isSoundWaveMetadata (std::uint32_t type, const std::vector<unsigned char>& c)
{
    const auto size = (std::uint32_t) c.size();

    if (type == tag ("smpl"))
    {
        // Nine 32-bit fields, the loop count the eighth, then 24 bytes per loop.
        return size < 32 || le32 (c.data() + 28) <= (size >= 36 ? (size - 36) / 24 : 0);
    }

    if (type == tag ("cue "))
        return size < 4 || le32 (c.data()) <= (size - 4) / 24;

    if (type == tag ("axml") || type == tag ("iXML"))
        return isSafeXmlChunk (c);

    if (type == tag ("LIST"))
    {
        if (size < 4)
            return false;

        // Associated data: labels, notes and text spans, each a sub-chunk that
        // must lie inside the list and be long enough for its fixed fields (the
        // reader reads a shorter one's text to the end of the file).
        if (le32 (c.data()) == tag ("adtl"))
        {
            for (std::uint32_t at = 4; at < size;)
            {
                if (size - at < 8)
                    return false;

                const auto subType = le32 (c.data() + at);
                const auto subSize = le32 (c.data() + at + 4);

                if (subSize > size - at - 8)
                    return false;

                if ((subType == tag ("labl") || subType == tag ("note")) && subSize < 4)
                    return false;

                if (subType == tag ("ltxt") && subSize < 20)
                    return false;

                at += 8 + subSize + (subSize & 1);
            }
        }

        return true;
    }

    return true;
}

bool screenWave (juce::InputStream& in, PcmLayout& layout)
{
    const auto fileSize = in.getTotalLength();
    unsigned char header[12];

    if (! readAt (in, 0, header, sizeof (header)))
        return false;

    const auto riffType = le32 (header);
    const bool rf64 = riffType == tag ("RF64");

    if (! rf64 && riffType != tag ("RIFF"))
        return false;

    if (le32 (header + 8) != tag ("WAVE"))
        return false;

    std::uint64_t end = rf64 ? 0 : (std::uint64_t) le32 (header + 4) + 8;
    int64 rf64DataLength = 0;
    int64 position = 12;

    if (rf64)
    {
        // The sizes of an RF64 file are in its first chunk, "ds64".
        unsigned char ds64[36];

        if (! readAt (in, 12, ds64, sizeof (ds64)) || le32 (ds64) != tag ("ds64"))
            return false;

        const auto length = le32 (ds64 + 4);

        if (length < 28 || (int64) length > fileSize - 20)
            return false;

        end = le64 (ds64 + 8) + 8;
        rf64DataLength = (int64) le64 (ds64 + 16);

        // The reader adds this size to a position in 64 bits.
        if (rf64DataLength < 0 || rf64DataLength > ((int64) 1 << 60))
            return false;
        position = 20 + (int64) (std::uint32_t) (length + (length & 1));
    }

    bool haveFormat = false;
    MetadataBudget budget;
    std::vector<unsigned char> bytes;
    int chunks = 0;

    const std::uint32_t metadataTypes[] = { tag ("bext"), tag ("smpl"), tag ("inst"), tag ("INST"), tag ("cue "),
                                            tag ("axml"), tag ("iXML"), tag ("LIST"), tag ("acid"), tag ("Trkn") };

    while ((std::uint64_t) position < end && position < fileSize)
    {
        if (++chunks > SampleFileScreen::maxChunks)
            return false;

        unsigned char chunkHeader[8] = {};

        if (! readAt (in, position, chunkHeader, 8))
        {
            // A cut header at the end: the reader reads what is there as a chunk
            // of size 0, harmless unless it names a chunk the reader parses.
            if (fileSize - position >= 4)
            {
                const auto type = le32 (chunkHeader);

                if (type == tag ("fmt ") || type == tag ("data")
                     || std::find (std::begin (metadataTypes), std::end (metadataTypes), type) != std::end (metadataTypes))
                    return false;
            }

            break;
        }

        const auto type = le32 (chunkHeader);
        const auto length = le32 (chunkHeader + 4);
        const auto body = position + 8;
        auto chunkEnd = body + (int64) (std::uint32_t) (length + (length & 1));   // the reader's sum, in 32 bits

        if (type == tag ("fmt "))
        {
            if (length < 16 || (int64) length > fileSize - body)
                return false;

            unsigned char f[40] = {};

            if (! readAt (in, body, f, (int) std::min<std::uint32_t> (length, sizeof (f))))
                return false;

            const auto format = le16 (f);
            layout.numChannels = (unsigned int) (int) (std::int16_t) le16 (f + 2);
            const auto rate = (std::int32_t) le32 (f + 4);
            const auto bytesPerSecond = (std::int32_t) le32 (f + 8);
            layout.bitsPerSample = (unsigned int) (int) (std::int16_t) le16 (f + 14);
            layout.sampleRate = (double) rate;

            // The reader divides by the rate below; an implausible one ends it here.
            if (! isPlausibleRate (layout.sampleRate))
                return false;

            if (layout.bitsPerSample > 64)
            {
                layout.frameBytes = bytesPerSecond / rate;

                if (layout.numChannels != 0)
                    layout.bitsPerSample = 8 * (unsigned int) layout.frameBytes / layout.numChannels;
            }
            else
            {
                layout.frameBytes = (int) (layout.numChannels * layout.bitsPerSample / 8);
            }

            if (format == 3)
            {
                layout.floatingPoint = true;
            }
            else if (format == 0xfffe)
            {
                static const unsigned char pcmGuid[16]   = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
                static const unsigned char floatGuid[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
                static const unsigned char ambiGuid[16]  = { 1, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };

                if (length < 40)
                    layout.frameBytes = 0;
                else if (std::memcmp (f + 24, floatGuid, 16) == 0)
                    layout.floatingPoint = true;
                else if (std::memcmp (f + 24, pcmGuid, 16) != 0 && std::memcmp (f + 24, ambiGuid, 16) != 0)
                    layout.frameBytes = 0;
            }
            else if (format == 0x674f || format == 0x6750 || format == 0x6751
                      || format == 0x676f || format == 0x6770 || format == 0x6771)
            {
                // Ogg Vorbis inside RIFF: the WAV reader stops and the Ogg
                // reader reads the file; only the common checks apply.
                layout.checked = false;
                return true;
            }
            else if (format != 1)
            {
                layout.frameBytes = 0;
            }

            haveFormat = true;
        }
        else if (type == tag ("data"))
        {
            auto dataLength = (int64) length;

            if (rf64)
            {
                dataLength = rf64DataLength;

                if (rf64DataLength > 0)
                    chunkEnd = std::min (body + rf64DataLength + (rf64DataLength & 1), fileSize);
            }

            // A data chunk may claim more than the file holds (a cut file); the
            // length is cut to what it holds once the reader is open.
            layout.dataStart = body;
            layout.dataEnd = dataLength > 0 ? body + std::min (dataLength, fileSize - body) : body;
        }
        else if (std::find (std::begin (metadataTypes), std::end (metadataTypes), type) != std::end (metadataTypes))
        {
            // Read into memory and parsed by the reader: it must lie in the file.
            if (length == 0xffffffffu || (int64) length > fileSize - body || ! budget.take (length))
                return false;

            if (! readBlock (in, body, length, bytes) || ! isSoundWaveMetadata (type, bytes))
                return false;
        }
        else if (chunkEnd <= body)
        {
            break;   // the reader stops at an unknown chunk of size 0
        }

        position = chunkEnd;
    }

    layout.checked = true;
    return haveFormat && isDecodableFormat (layout) && layout.dataStart >= 0 && layout.dataStart <= fileSize;
}

//==============================================================================
// The AIFF reader's walk: the FORM header, then chunks until the FORM size
// ends. "COMM" sets the format, "SSND" the sound data; markers, comments,
// instrument, loop and category chunks are parsed; an unknown chunk ends the
// walk once the version, the format and the data have all been seen.

bool isSoundAiffMetadata (std::uint32_t type, const std::vector<unsigned char>& c)
{
    const auto size = (std::uint32_t) c.size();

    if (type == tag ("MARK"))
    {
        // A count, then per marker an id, a position and a Pascal string padded
        // to an even length: the reader reads as many as the count says.
        if (size < 2)
            return false;

        std::uint32_t at = 2;

        for (unsigned i = 0, count = be16 (c.data()); i < count; ++i)
        {
            if (size - at < 7)
                return false;

            const std::uint32_t textLength = c[at + 6];
            at += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);

            if (at > size)
                return false;
        }

        return true;
    }

    if (type == tag ("COMT"))
    {
        // A count, then per comment a time stamp, a marker id, a length and the
        // text padded to an even length.
        if (size < 2)
            return false;

        std::uint32_t at = 2;

        for (unsigned i = 0, count = be16 (c.data()); i < count; ++i)
        {
            if (size - at < 8)
                return false;

            const std::uint32_t textLength = be16 (c.data() + at + 6);
            at += 8 + textLength + (textLength & 1);

            if (at > size)
                return false;
        }

        return true;
    }

    if (type == tag ("cate"))
    {
        // Four bytes, then tags of 50 (or, for a genre, 118) bytes. The reader
        // looks at the first three bytes of each and reads a tag's text up to
        // a zero byte, so each must fit, and each tag text must end inside.
        if (size < 4)
            return false;

        const auto* data = c.data() + 4;
        const auto* end = c.data() + size;

        const auto isTagStart = [] (const unsigned char* d)
        {
            return juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) d[0]) && juce::CharacterFunctions::isLetterOrDigit ((char) d[0])
                && juce::CharacterFunctions::isLowerCase ((juce::juce_wchar) d[1]) && juce::CharacterFunctions::isLetterOrDigit ((char) d[1])
                && juce::CharacterFunctions::isLowerCase ((juce::juce_wchar) d[2]) && juce::CharacterFunctions::isLetterOrDigit ((char) d[2]);
        };

        while (data < end)
        {
            if (end - data < 3)
                return false;

            bool genre = false;

            if (isTagStart (data))
            {
                const auto* zero = std::find (data, end, 0);

                if (zero == end)
                    return false;

                const juce::String text (reinterpret_cast<const char*> (data), (size_t) (zero - data));
                genre = text == "Rock/Blues" || text == "Electronic/Dance" || text == "Jazz" || text == "Urban"
                     || text == "World/Ethnic" || text == "Cinematic/New Age" || text == "Orchestral"
                     || text == "Country/Folk" || text == "Experimental" || text == "Other Genre";
            }

            data += genre ? 118 : 50;

            if (data < end && data[0] == 0)
            {
                if      (data + 52  < end && isTagStart (data + 50))   data += 50;
                else if (data + 120 < end && isTagStart (data + 118))  data += 118;
                else if (data + 170 < end && isTagStart (data + 168))  data += 168;
            }
        }

        return true;
    }

    return true;
}

bool screenAiff (juce::InputStream& in, PcmLayout& layout)
{
    const auto fileSize = in.getTotalLength();
    unsigned char header[12];

    if (! readAt (in, 0, header, sizeof (header)) || le32 (header) != tag ("FORM"))
        return false;

    const auto formType = le32 (header + 8);

    if (formType != tag ("AIFF") && formType != tag ("AIFC"))
        return false;

    const auto end = 8 + (int64) (std::int32_t) be32 (header + 4);
    int64 position = 12;

    bool hasVersion = false, hasData = false, hasFormat = false;
    MetadataBudget budget;
    std::vector<unsigned char> bytes;
    int chunks = 0;

    const std::uint32_t parsedTypes[] = { tag ("FVER"), tag ("COMM"), tag ("SSND"), tag ("MARK"), tag ("COMT"),
                                          tag ("INST"), tag ("basc"), tag ("cate") };

    while (position < end)
    {
        if (++chunks > SampleFileScreen::maxChunks)
            return false;

        unsigned char chunkHeader[8] = {};

        if (! readAt (in, position, chunkHeader, 8))
        {
            if (fileSize - position >= 4
                 && std::find (std::begin (parsedTypes), std::end (parsedTypes), le32 (chunkHeader)) != std::end (parsedTypes))
                return false;

            break;
        }

        const auto type = le32 (chunkHeader);
        const auto length = be32 (chunkHeader + 4);
        const auto body = position + 8;
        const auto chunkEnd = body + (int64) length;
        const bool insideFile = (int64) length <= fileSize - body;

        if (type == tag ("FVER"))
        {
            hasVersion = true;
            unsigned char version[4];

            if (length < 4 || ! insideFile || ! readAt (in, body, version, 4))
                return false;

            if (be32 (version) != 0 && be32 (version) != 0xa2805140)
                break;   // the reader stops here
        }
        else if (type == tag ("COMM"))
        {
            hasFormat = true;
            unsigned char f[22] = {};

            // 18 bytes of format, then, when there is more, a compression type.
            if (length < 18 || (length > 18 && length < 22) || ! insideFile
                 || ! readAt (in, body, f, length > 18 ? 22 : 18))
                return false;

            layout.numChannels = (unsigned int) (int) (std::int16_t) be16 (f);
            layout.bitsPerSample = (unsigned int) (int) (std::int16_t) be16 (f + 6);
            layout.frameBytes = (int) ((layout.numChannels * layout.bitsPerSample) >> 3);

            // The rate, an 80-bit float, as the reader decodes it: whole numbers
            // from 1 to 2^30 Hz; anything else stops its walk.
            const int exponentByte = f[8];

            if ((exponentByte & 0x80) != 0 || exponentByte <= 0x3f || exponentByte > 0x40
                 || (exponentByte == 0x40 && f[9] > 0x1c))
                break;

            const auto mantissa = be32 (f + 10);
            layout.sampleRate = (double) (int) (mantissa >> (16414 - (std::int16_t) be16 (f + 8)));

            if (length > 18)
            {
                const auto compression = le32 (f + 18);

                if (compression == tag ("fl32") || compression == tag ("FL32"))
                    layout.floatingPoint = true;
                else if (compression != tag ("NONE") && compression != tag ("twos") && compression != tag ("sowt"))
                    return false;   // the reader reads no other kind
            }
        }
        else if (type == tag ("SSND"))
        {
            hasData = true;
            unsigned char offset[4];

            if (length < 8 || ! readAt (in, body, offset, 4))
                return false;

            const auto skip = (std::int32_t) be32 (offset);

            if (skip < 0 || skip > fileSize - body - 8)
                return false;

            layout.dataStart = body + 8 + skip;
            layout.dataEnd = std::max (layout.dataStart, std::min (chunkEnd, fileSize));
        }
        else if (type == tag ("MARK") || type == tag ("COMT") || type == tag ("INST")
                  || type == tag ("basc") || type == tag ("cate"))
        {
            if (! insideFile || ! budget.take (length))
                return false;

            if (! readBlock (in, body, length, bytes) || ! isSoundAiffMetadata (type, bytes))
                return false;
        }
        else if ((hasVersion && hasData && hasFormat) || body >= fileSize)
        {
            break;
        }

        position = chunkEnd + (chunkEnd & 1);
    }

    layout.checked = true;
    return hasFormat && hasData && isDecodableFormat (layout) && layout.dataStart <= fileSize;
}

//==============================================================================
/** A stream that reads another stream, with a few bytes presented differently. */
class PatchedInputStream : public juce::InputStream
{
public:
    PatchedInputStream (std::unique_ptr<juce::InputStream> s, int64 at, const void* bytes, int size)
        : source (std::move (s)), patchStart (at),
          patch (static_cast<const unsigned char*> (bytes), static_cast<const unsigned char*> (bytes) + size) {}

    juce::int64 getTotalLength() override           { return source->getTotalLength(); }
    bool isExhausted() override                     { return source->isExhausted(); }
    juce::int64 getPosition() override              { return source->getPosition(); }
    bool setPosition (juce::int64 p) override       { return source->setPosition (p); }

    int read (void* dest, int size) override
    {
        const auto from = source->getPosition();
        const auto got = source->read (dest, size);

        for (int i = 0; i < got; ++i)
        {
            const auto at = from + i - patchStart;

            if (at >= 0 && at < (int64) patch.size())
                static_cast<unsigned char*> (dest)[i] = patch[(size_t) at];
        }

        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    int64 patchStart;
    std::vector<unsigned char> patch;
};

#if JUCE_USE_FLAC
/** A FLAC stream that records no length is counted by its reader, which
    decodes the whole file to do so. The stream info then gets the length of
    the part the loader keeps, so the reader decodes only that much; the file's
    end, if it comes sooner, reads as silence. A stream of no length and an
    implausible rate gives nullptr: it would be counted, then refused. */
std::unique_ptr<juce::InputStream> withFlacLengthIfUnknown (std::unique_ptr<juce::InputStream> in)
{
    unsigned char start[10];

    if (! readAt (*in, 0, start, sizeof (start)))
        return in;

    // An ID3v2 tag may come first.
    int64 flac = 0;

    if (std::memcmp (start, "ID3", 3) == 0)
        flac = 10 + ((int64) (start[6] & 0x7f) << 21 | (start[7] & 0x7f) << 14 | (start[8] & 0x7f) << 7 | (start[9] & 0x7f))
                  + ((start[5] & 0x10) != 0 ? 10 : 0);

    // "fLaC", then the stream info: a 4-byte block header and 34 bytes, the
    // rate, channels, bits and 36-bit length packed in its bytes 10 to 17.
    unsigned char info[26];

    if (! readAt (*in, flac, info, sizeof (info)) || std::memcmp (info, "fLaC", 4) != 0 || (info[4] & 0x7f) != 0)
        return in;

    const auto* packed = info + 8 + 10;
    const auto rate = (std::uint32_t) packed[0] << 12 | (std::uint32_t) packed[1] << 4 | (std::uint32_t) packed[2] >> 4;
    const auto length = (std::uint64_t) (packed[3] & 0x0f) << 32 | be32 (packed + 4);

    if (length != 0 || rate == 0)
        return in;   // a known length, or no rate, which the reader refuses

    if (! isPlausibleRate (rate))
        return nullptr;

    const auto kept = (std::uint64_t) std::ceil (rate * juce::SamplerSoundLog::maxSeconds) + juce::SamplerSoundLog::extraSamples;
    const unsigned char patched[5] = { (unsigned char) ((packed[3] & 0xf0) | ((kept >> 32) & 0x0f)),
                                       (unsigned char) (kept >> 24), (unsigned char) (kept >> 16),
                                       (unsigned char) (kept >> 8), (unsigned char) kept };
    return std::make_unique<PatchedInputStream> (std::move (in), flac + 8 + 10 + 3, patched, (int) sizeof (patched));
}
#endif

/** The checks on an open reader, before anything is read. */
bool screenReader (juce::AudioFormatReader& reader, const PcmLayout& layout)
{
    if (! isPlausibleRate (reader.sampleRate) || reader.numChannels == 0 || reader.lengthInSamples <= 0)
        return false;

    if (! layout.checked)
        return true;

    // The reader must have understood the header as the walk did.
    if (reader.numChannels != layout.numChannels || reader.bitsPerSample != layout.bitsPerSample
         || reader.usesFloatingPointData != layout.floatingPoint || reader.sampleRate != layout.sampleRate)
        return false;

    // Only the whole frames that the data chunk holds inside the file are read;
    // the rest of a claimed length reads as silence.
    const auto held = (layout.dataEnd - layout.dataStart) / layout.frameBytes;
    reader.lengthInSamples = std::min (reader.lengthInSamples, held);
    return reader.lengthInSamples > 0;
}

} // namespace

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> SampleFileScreen::createReaderFor (juce::AudioFormatManager& formats,
                                                                             const juce::File& file)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        std::unique_ptr<juce::InputStream> stream (RegularFileInputStream::open (file));

        if (stream == nullptr)
            return nullptr;   // missing, unreadable, or not a regular file: no format can read it

        PcmLayout layout;

        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
        {
            if (! screenWave (*stream, layout))
                continue;
        }
        else if (dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr)
        {
            if (! screenAiff (*stream, layout))
                continue;
        }
       #if JUCE_USE_FLAC
        else if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
        {
            stream = withFlacLengthIfUnknown (std::move (stream));

            if (stream == nullptr)
                continue;
        }
       #endif

        if (! stream->setPosition (0))
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

        if (reader != nullptr && screenReader (*reader, layout))
            return reader;
    }

    return nullptr;
}
