#include "FfmpegAudioFormatReader.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr int ioBufferSize = 32 * 1024;

// ".mp3" is MPEG audio; ".wma", ".wmv", ".asf" and ".wm" are all ASF files.
// No other demuxer may claim the data, whatever it looks like.
constexpr const char* allowedDemuxers = "mp3,asf";

// FFmpeg's objects are freed through the library's own functions, which take
// the address of the pointer.
template <typename T>
struct FreeWith
{
    void (*free) (T**);

    void operator() (T* object) const
    {
        if (object != nullptr)
            free (&object);
    }
};

template <typename T>
using Owned = std::unique_ptr<T, FreeWith<T>>;

// The I/O context's buffer is freed on its own: the context may have replaced
// the buffer it was given.
struct FreeIo
{
    const FfmpegLibraries* ffmpeg;

    void operator() (AVIOContext* io) const
    {
        if (io != nullptr)
        {
            ffmpeg->av_freep (&io->buffer);
            ffmpeg->avio_context_free (&io);
        }
    }
};

// The custom I/O context reads and seeks the reader's juce::InputStream.
int readFromStream (void* opaque, uint8_t* buffer, int size)
{
    auto& stream = *static_cast<juce::InputStream*> (opaque);
    const auto numRead = stream.read (buffer, size);
    return numRead > 0 ? numRead : AVERROR_EOF;
}

int64_t seekInStream (void* opaque, int64_t offset, int whence)
{
    auto& stream = *static_cast<juce::InputStream*> (opaque);
    const auto total = stream.getTotalLength();
    whence &= ~AVSEEK_FORCE;

    if (whence == AVSEEK_SIZE)
        return total >= 0 ? total : AVERROR (ENOSYS);

    juce::int64 target = 0;

    switch (whence)
    {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = stream.getPosition() + offset; break;
        case SEEK_END:
            if (total < 0)
                return AVERROR (ENOSYS);
            target = total + offset;
            break;
        default:
            return AVERROR (EINVAL);
    }

    if (target < 0)
        return AVERROR (EINVAL);

    return stream.setPosition (target) ? stream.getPosition() : AVERROR (EIO);
}

// A demuxer that asks to open a further file or URL (a playlist, a reference)
// is refused: the reader reads the one stream it was given and nothing else.
int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

// The layout the resampler sees. Native layouts are plain values; any other
// order is treated as the default layout of its channel count, so no layout
// here ever owns memory.
AVChannelLayout plainLayout (const FfmpegLibraries& ffmpeg, const AVChannelLayout& layout)
{
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        return layout;

    AVChannelLayout result {};
    ffmpeg.av_channel_layout_default (&result, layout.nb_channels);
    return result;
}

enum class Step { carryOn, stop, fail };

} // namespace

//==============================================================================
FfmpegAudioFormatReader::FfmpegAudioFormatReader (juce::InputStream* sourceStream, const juce::String& nameOfFormat,
                                                  juce::int64 maxSamplesToKeep, double maxSecondsToKeep,
                                                  int extraFramesToKeep)
    : juce::AudioFormatReader (sourceStream, nameOfFormat), maxSamples (maxSamplesToKeep),
      maxSeconds (maxSecondsToKeep), extraFrames (juce::jmax (0, extraFramesToKeep))
{
    bitsPerSample = 32;
    usesFloatingPointData = true;

    if (input == nullptr || ! decodeAll() || decoded.empty() || decoded.front().empty())
    {
        decoded.clear();
        sampleRate = 0;
        numChannels = 0;
        lengthInSamples = 0;
        truncated = false;
        return;
    }

    lengthInSamples = (juce::int64) decoded.front().size();
}

FfmpegAudioFormatReader::~FfmpegAudioFormatReader() = default;

//==============================================================================
bool FfmpegAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                           juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (startSampleInFile < 0 && numSamples > 0)
    {
        const auto silent = (int) std::min<juce::int64> (-startSampleInFile, numSamples);

        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::memset (destChannels[ch] + startOffsetInDestBuffer, 0, sizeof (float) * (size_t) silent);

        startOffsetInDestBuffer += silent;
        startSampleInFile += silent;
        numSamples -= silent;
    }

    if (numSamples <= 0)
        return true;

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (destChannels[ch] == nullptr)
            continue;

        auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

        if (ch < (int) decoded.size())
            std::memcpy (dest, decoded[(size_t) ch].data() + startSampleInFile, sizeof (float) * (size_t) numSamples);
        else
            std::memset (dest, 0, sizeof (float) * (size_t) numSamples);
    }

    return true;
}

//==============================================================================
bool FfmpegAudioFormatReader::appendFrames (const float* const* source, int numFrames)
{
    const auto held = (juce::int64) decoded.front().size();
    const auto count = (size_t) std::clamp<juce::int64> (maxFrames - held, 0, numFrames);

    for (size_t ch = 0; ch < decoded.size(); ++ch)
    {
        auto& channel = decoded[ch];

        // Grow by doubling, but never beyond the bound.
        if (channel.capacity() < channel.size() + count)
            channel.reserve ((size_t) std::min<juce::int64> (maxFrames,
                                                             std::max<juce::int64> ((juce::int64) (channel.size() + count),
                                                                                    (juce::int64) channel.size() * 2)));

        channel.insert (channel.end(), source[ch], source[ch] + count);
    }

    if (count < (size_t) numFrames)
    {
        truncated = true;
        return false;
    }

    return true;
}

bool FfmpegAudioFormatReader::decodeAll()
{
    // Without FFmpeg's libraries no media file can be read.
    const auto* libraries = FfmpegLibraries::get();

    if (libraries == nullptr)
        return false;

    const auto& ffmpeg = *libraries;
    auto* ioBuffer = static_cast<unsigned char*> (ffmpeg.av_malloc (ioBufferSize));

    if (ioBuffer == nullptr)
        return false;

    std::unique_ptr<AVIOContext, FreeIo> io (ffmpeg.avio_alloc_context (ioBuffer, ioBufferSize, 0, input,
                                                                        readFromStream, nullptr, seekInStream),
                                             FreeIo { libraries });

    if (io == nullptr)
    {
        ffmpeg.av_free (ioBuffer);
        return false;
    }

    auto* openingFormat = ffmpeg.avformat_alloc_context();

    if (openingFormat == nullptr)
        return false;

    openingFormat->pb = io.get();
    openingFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    openingFormat->io_open = refuseToOpen;
    openingFormat->format_whitelist = ffmpeg.av_strdup (allowedDemuxers);

    // On failure this frees the format context, though not our I/O context.
    if (ffmpeg.avformat_open_input (&openingFormat, nullptr, nullptr, nullptr) < 0)
        return false;

    Owned<AVFormatContext> format (openingFormat, { ffmpeg.avformat_close_input });

    // Failing to learn everything about every stream is no reason to give up;
    // the decoding below decides whether the file can be read.
    ffmpeg.avformat_find_stream_info (format.get(), nullptr);

    const AVCodec* decoder = nullptr;
    const auto streamIndex = ffmpeg.av_find_best_stream (format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);

    if (streamIndex < 0 || decoder == nullptr)
        return false;

    for (unsigned int i = 0; i < format->nb_streams; ++i)
        if ((int) i != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;

    Owned<AVCodecContext> codec (ffmpeg.avcodec_alloc_context3 (decoder), { ffmpeg.avcodec_free_context });

    if (codec == nullptr || ffmpeg.avcodec_parameters_to_context (codec.get(), format->streams[streamIndex]->codecpar) < 0)
        return false;

    codec->pkt_timebase = format->streams[streamIndex]->time_base;
    codec->thread_count = 1;   // decode on the calling thread only

    if (ffmpeg.avcodec_open2 (codec.get(), decoder, nullptr) < 0)
        return false;

    Owned<AVPacket> packet (ffmpeg.av_packet_alloc(), { ffmpeg.av_packet_free });
    Owned<AVFrame> frame (ffmpeg.av_frame_alloc(), { ffmpeg.av_frame_free });

    if (packet == nullptr || frame == nullptr)
        return false;

    // Every frame is converted to planar float at the first frame's rate and
    // layout; the resampler is set up again when a frame arrives in another
    // sample format, rate or layout.
    Owned<SwrContext> resampler (nullptr, { ffmpeg.swr_free });
    AVChannelLayout outLayout {}, inLayout {};
    int outRate = 0, inRate = 0, inFormat = AV_SAMPLE_FMT_NONE;
    std::vector<std::vector<float>> scratch;
    std::vector<float*> scratchPointers;

    auto convert = [&] (const uint8_t** data, int numInputFrames) -> Step
    {
        const auto capacity = ffmpeg.swr_get_out_samples (resampler.get(), numInputFrames);

        if (capacity < 0)
            return Step::fail;

        if (capacity == 0)
            return Step::carryOn;

        for (size_t ch = 0; ch < scratch.size(); ++ch)
        {
            if (scratch[ch].size() < (size_t) capacity)
                scratch[ch].resize ((size_t) capacity);

            scratchPointers[ch] = scratch[ch].data();
        }

        const auto converted = ffmpeg.swr_convert (resampler.get(), reinterpret_cast<uint8_t**> (scratchPointers.data()),
                                            capacity, data, numInputFrames);

        if (converted < 0)
            return Step::fail;

        return appendFrames (scratchPointers.data(), converted) ? Step::carryOn : Step::stop;
    };

    auto takeFrame = [&] (const AVFrame& decodedFrame) -> Step
    {
        auto layout = plainLayout (ffmpeg, decodedFrame.ch_layout);

        if (decodedFrame.nb_samples <= 0 || decodedFrame.sample_rate <= 0 || layout.nb_channels <= 0)
            return Step::carryOn;

        if (decoded.empty())
        {
            outLayout = layout;
            outRate = decodedFrame.sample_rate;
            numChannels = (unsigned int) layout.nb_channels;
            sampleRate = outRate;
            maxFrames = maxSamples / layout.nb_channels;

            // A caller that reads only the first seconds: decode those and stop.
            if (maxSeconds > 0.0)
                maxFrames = std::min (maxFrames, (juce::int64) std::ceil (maxSeconds * outRate) + extraFrames);
            decoded.resize ((size_t) layout.nb_channels);
            scratch.resize ((size_t) layout.nb_channels);
            scratchPointers.resize ((size_t) layout.nb_channels);
        }

        if (resampler == nullptr || decodedFrame.format != inFormat || decodedFrame.sample_rate != inRate
            || ffmpeg.av_channel_layout_compare (&layout, &inLayout) != 0)
        {
            if (resampler != nullptr)
                if (const auto step = convert (nullptr, 0); step != Step::carryOn)
                    return step;

            SwrContext* fresh = nullptr;

            if (ffmpeg.swr_alloc_set_opts2 (&fresh, &outLayout, AV_SAMPLE_FMT_FLTP, outRate,
                                     &layout, (AVSampleFormat) decodedFrame.format, decodedFrame.sample_rate,
                                     0, nullptr) < 0
                || ffmpeg.swr_init (fresh) < 0)
            {
                ffmpeg.swr_free (&fresh);
                return Step::fail;
            }

            resampler.reset (fresh);
            inLayout = layout;
            inRate = decodedFrame.sample_rate;
            inFormat = decodedFrame.format;
        }

        return convert (const_cast<const uint8_t**> (decodedFrame.extended_data), decodedFrame.nb_samples);
    };

    // Sends one packet (or, with nullptr, the end of the stream) and takes
    // every frame that comes out. A packet or frame that fails to decode is
    // passed over; only running out of memory ends the decoding with failure.
    auto decodePacket = [&] (const AVPacket* toSend) -> Step
    {
        const auto sent = ffmpeg.avcodec_send_packet (codec.get(), toSend);

        if (sent == AVERROR (ENOMEM))
            return Step::fail;

        for (;;)
        {
            const auto received = ffmpeg.avcodec_receive_frame (codec.get(), frame.get());

            if (received == AVERROR (ENOMEM))
                return Step::fail;

            if (received < 0)
                return Step::carryOn;

            const auto step = takeFrame (*frame);
            ffmpeg.av_frame_unref (frame.get());

            if (step != Step::carryOn)
                return step;
        }
    };

    auto step = Step::carryOn;

    while (step == Step::carryOn)
    {
        // The end of the file, or data the demuxer cannot follow: either way
        // the decoder gets what it still holds. (Reading a juce::InputStream
        // never asks to be tried again later.)
        if (ffmpeg.av_read_frame (format.get(), packet.get()) < 0)
        {
            step = decodePacket (nullptr);
            break;
        }

        if (packet->stream_index == streamIndex)
            step = decodePacket (packet.get());

        ffmpeg.av_packet_unref (packet.get());
    }

    if (step == Step::carryOn && resampler != nullptr)
        step = convert (nullptr, 0);   // what the resampler still holds

    return step != Step::fail;
}
