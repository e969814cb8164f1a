#pragma once

// Sample files built byte by byte, so that tests can say exactly what a header
// claims: chunk sizes and counts that disagree with the file, format fields no
// reader decodes, rates no file has. Little-endian RIFF (WAV) and big-endian
// IFF (AIFF) chunks, each padded to an even length unless told otherwise.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

class CraftedBytes
{
public:
    CraftedBytes() = default;

    CraftedBytes& tag (const char* four)
    {
        data.insert (data.end(), four, four + 4);
        return *this;
    }

    CraftedBytes& le16 (std::uint32_t v) { return byte (v).byte (v >> 8); }
    CraftedBytes& le32 (std::uint32_t v) { return le16 (v & 0xffff).le16 (v >> 16); }
    CraftedBytes& le64 (std::uint64_t v) { return le32 ((std::uint32_t) v).le32 ((std::uint32_t) (v >> 32)); }
    CraftedBytes& be16 (std::uint32_t v) { return byte (v >> 8).byte (v); }
    CraftedBytes& be32 (std::uint32_t v) { return be16 (v >> 16).be16 (v & 0xffff); }
    CraftedBytes& byte (std::uint32_t v) { data.push_back ((unsigned char) (v & 0xff)); return *this; }

    CraftedBytes& fill (size_t count, unsigned char value)
    {
        data.insert (data.end(), count, value);
        return *this;
    }

    CraftedBytes& text (const char* s)
    {
        data.insert (data.end(), s, s + std::strlen (s));
        return *this;
    }

    CraftedBytes& append (const CraftedBytes& other)
    {
        data.insert (data.end(), other.data.begin(), other.data.end());
        return *this;
    }

    CraftedBytes& floats (std::initializer_list<float> values)
    {
        for (auto v : values)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));
            le32 (bits);
        }

        return *this;
    }

    /** An 80-bit extended float, as AIFF stores its sample rate. */
    CraftedBytes& extended (double value)
    {
        if (value <= 0.0)
            return fill (10, 0);

        int exponent = 0;
        const auto mantissa = std::frexp (value, &exponent);   // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
        const auto bits = (std::uint64_t) std::ldexp (mantissa, 64);
        be16 ((std::uint32_t) (16382 + exponent));
        return be32 ((std::uint32_t) (bits >> 32)).be32 ((std::uint32_t) bits);
    }

    size_t size() const { return data.size(); }

    bool writeTo (const juce::File& file) const
    {
        file.deleteFile();
        return file.replaceWithData (data.data(), data.size());
    }

    std::vector<unsigned char> data;
};

namespace crafted
{

/** A RIFF chunk; the size field says claimedSize when given, else the body's size. */
inline CraftedBytes riffChunk (const char* type, const CraftedBytes& body, std::optional<std::uint32_t> claimedSize = {})
{
    CraftedBytes chunk;
    chunk.tag (type).le32 (claimedSize.value_or ((std::uint32_t) body.size())).append (body);

    if (body.size() % 2 != 0)
        chunk.byte (0);

    return chunk;
}

/** A WAV file of the given chunks; the RIFF size is right unless given. */
inline CraftedBytes wavFile (std::initializer_list<CraftedBytes> chunks, std::optional<std::uint32_t> riffSize = {})
{
    CraftedBytes content;

    for (const auto& c : chunks)
        content.append (c);

    CraftedBytes file;
    file.tag ("RIFF").le32 (riffSize.value_or ((std::uint32_t) content.size() + 4)).tag ("WAVE").append (content);
    return file;
}

/** A "fmt " chunk of the plain kind (16 bytes): format 1 is integer PCM, 3 floats. */
inline CraftedBytes fmtChunk (std::uint32_t format, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
{
    const auto frame = channels * bits / 8;
    CraftedBytes body;
    body.le16 (format).le16 (channels).le32 (rate).le32 (rate * frame).le16 (frame).le16 (bits);
    return riffChunk ("fmt ", body);
}

/** An IFF chunk (AIFF); the size field says claimedSize when given. */
inline CraftedBytes iffChunk (const char* type, const CraftedBytes& body, std::optional<std::uint32_t> claimedSize = {})
{
    CraftedBytes chunk;
    chunk.tag (type).be32 (claimedSize.value_or ((std::uint32_t) body.size())).append (body);

    if (body.size() % 2 != 0)
        chunk.byte (0);

    return chunk;
}

/** An AIFF (or AIFF-C) file of the given chunks; the FORM size is right. */
inline CraftedBytes aiffFile (std::initializer_list<CraftedBytes> chunks, const char* formType = "AIFF")
{
    CraftedBytes content;

    for (const auto& c : chunks)
        content.append (c);

    CraftedBytes file;
    file.tag ("FORM").be32 ((std::uint32_t) content.size() + 4).tag (formType).append (content);
    return file;
}

/** A "COMM" chunk of 18 bytes, or 22 with a compression type (AIFF-C). */
inline CraftedBytes commChunk (std::uint32_t channels, std::uint32_t frames, std::uint32_t bits, double rate,
                               const char* compression = nullptr)
{
    CraftedBytes body;
    body.be16 (channels).be32 (frames).be16 (bits).extended (rate);

    if (compression != nullptr)
        body.tag (compression);

    return iffChunk ("COMM", body);
}

/** An "SSND" chunk: offset and block size 0, then the sound data. */
inline CraftedBytes ssndChunk (const CraftedBytes& sound, std::optional<std::uint32_t> claimedSize = {})
{
    CraftedBytes body;
    body.be32 (0).be32 (0).append (sound);
    return iffChunk ("SSND", body, claimedSize);
}

/** MPEG-2.5 layer III frames of silence, 8 kHz mono at 8 kbit/s: a 4-byte
    header and 68 zero bytes each (side information and main data all zero),
    576 samples a frame. 50,000 of them make an hour in 3.6 MB. */
inline CraftedBytes mpegSilence (int numFrames)
{
    CraftedBytes frame;
    frame.byte (0xff).byte (0xe3).byte (0x18).byte (0xc0).fill (68, 0);

    CraftedBytes file;
    file.data.reserve (frame.size() * (size_t) numFrames);

    for (int i = 0; i < numFrames; ++i)
        file.append (frame);

    return file;
}

} // namespace crafted
