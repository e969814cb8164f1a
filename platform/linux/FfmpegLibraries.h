#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

/** FFmpeg's decoding libraries, opened when the first media file is read.

    The modules do not link FFmpeg: a host that loads them maps none of its
    libraries (nor the hundred-odd that those pull in) until a sample file
    needs them, and the modules load where FFmpeg is not installed at all.

    get() opens libavutil, libswresample, libavcodec and libavformat with
    dlopen (RTLD_NOW | RTLD_LOCAL), by the exact sonames that match the major
    versions of the headers this code was compiled against, and resolves every
    function below once. It does so on its first call only, from whichever
    thread makes it; later calls return the same answer. When any library or
    any function is missing it returns nullptr, and every media file is then
    unreadable, as on a system without a decoder.

    Once opened, the libraries stay loaded for the life of the process: they
    bring a large tree of libraries of their own, which is safer left in place
    than unloaded under a running host.

    The members carry FFmpeg's own names and types, so the reader calls
    `ffmpeg.avformat_open_input (...)` where it would call the function itself.
*/
class FfmpegLibraries
{
public:
    /** The process's libraries, opened on the first call; nullptr when they cannot be used. */
    static const FfmpegLibraries* get();

    //==============================================================================
    // libavutil
    decltype (&::av_malloc) av_malloc = nullptr;
    decltype (&::av_free) av_free = nullptr;
    decltype (&::av_freep) av_freep = nullptr;
    decltype (&::av_strdup) av_strdup = nullptr;
    decltype (&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype (&::av_frame_free) av_frame_free = nullptr;
    decltype (&::av_frame_unref) av_frame_unref = nullptr;
    decltype (&::av_channel_layout_default) av_channel_layout_default = nullptr;
    decltype (&::av_channel_layout_compare) av_channel_layout_compare = nullptr;

    // libswresample
    decltype (&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype (&::swr_init) swr_init = nullptr;
    decltype (&::swr_free) swr_free = nullptr;
    decltype (&::swr_get_out_samples) swr_get_out_samples = nullptr;
    decltype (&::swr_convert) swr_convert = nullptr;

    // libavcodec
    decltype (&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype (&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype (&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype (&::avcodec_open2) avcodec_open2 = nullptr;
    decltype (&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype (&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype (&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype (&::av_packet_free) av_packet_free = nullptr;
    decltype (&::av_packet_unref) av_packet_unref = nullptr;

    // libavformat
    decltype (&::avio_alloc_context) avio_alloc_context = nullptr;
    decltype (&::avio_context_free) avio_context_free = nullptr;
    decltype (&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype (&::avformat_open_input) avformat_open_input = nullptr;
    decltype (&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype (&::avformat_close_input) avformat_close_input = nullptr;
    decltype (&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype (&::av_read_frame) av_read_frame = nullptr;

private:
    /** The sonames get() opens, in the order it opens them. */
    static const char* const libraryNames[4];

    FfmpegLibraries();
    ~FfmpegLibraries() = default;

    bool open();

    void* handles[4] = {};
    bool complete = false;

    FfmpegLibraries (const FfmpegLibraries&) = delete;
    FfmpegLibraries& operator= (const FfmpegLibraries&) = delete;
};
