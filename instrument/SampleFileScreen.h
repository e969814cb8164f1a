#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens sample files for the loader, and turns away the ones that would make
    the framework's readers crash, hang or allocate without bound.

    The framework's WAV and AIFF readers believe what a file's header says: a
    chunk's size, the counts inside a chunk, the bits, channels and sample rate
    of the format. So every WAV or AIFF file is checked twice:

    - before a reader sees it, by walking its chunks as the reader will: every
      chunk the reader reads into memory must lie inside the file, with the
      counts it holds fitting the chunk, and all of them together no larger than
      maxMetadataBytes; the format must be one the reader decodes (8, 16, 24 or
      32 bits, floats only at 32, at least one channel, a frame of at most
      maxFrameBytes bytes, which the reader's read loop needs); the sample rate
      must be plausible; there must be sound data;
    - again once the reader is open, before anything is read: the reader must
      have understood the header as the walk did, and its length is cut to the
      whole frames that the data chunk holds inside the file, so frames the file
      does not hold read as silence.

    For every format, the open reader's sample rate must lie between
    minSampleRate and maxSampleRate, it must have a channel and a length, and a
    FLAC stream that records no length is given the ten-second cap's length, so
    that its reader does not decode the whole file to count it.

    A file that fails any check is passed over like a file no format can read.
    Only regular files are opened, and never in a way that can block (see
    RegularFileInputStream).
*/
class SampleFileScreen
{
public:
    /** A reader for the file from the first of the manager's formats that claims
        the file's suffix and whose reader passes the checks; nullptr when there
        is none. Each format tried gets a stream of its own. */
    static std::unique_ptr<juce::AudioFormatReader> createReaderFor (juce::AudioFormatManager&, const juce::File&);

    /** The plausible range of a sample file's rate, in Hz. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    /** The largest frame (all channels of one sample) the framework's WAV and
        AIFF readers can decode: their read loop takes whole frames out of a
        5760-byte buffer, and makes no progress with a larger one. */
    static constexpr int maxFrameBytes = 5760;

    /** The most bytes of WAV or AIFF metadata chunks (markers, loops, comments,
        text, XML) that a file may ask the reader to parse. The reader turns
        each entry into strings, several times the bytes in memory. */
    static constexpr juce::int64 maxMetadataBytes = 1 << 20;

    /** The most chunks a WAV or AIFF file may hold. */
    static constexpr int maxChunks = 4096;
};
