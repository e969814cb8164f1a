/*
 * Loads FFmpeg's four libraries at run time and fills the function pointers of one FfmpegLibraries
 * object shared by the whole process. get() builds a function-local static whose constructor runs
 * open(): that dlopens each soname in turn and then looks up every function by name. On any
 * failure complete stays false, the handles are closed, and get() returns nullptr from then on. On
 * success the handles are never closed, because the destructor is defaulted and never calls
 * dlclose.
 */
#include "FfmpegLibraries.h"

#include <dlfcn.h>

namespace
{

// The values index handles and libraryNames, so their order must match the order of the sonames,
// from avutil first to avformat last.
enum Library { avutil, swresample, avcodec, avformat };

// Casts dlsym's result to the member's own pointer type; a symbol that is not found leaves nullptr
// and returns false.
template <typename Function>
bool resolve (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (library, name));
    return function != nullptr;
}

} // namespace

// Exactly the major versions of the headers: another major version has another ABI.
const char* const FfmpegLibraries::libraryNames[4] = {
    "libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR),
};

const FfmpegLibraries* FfmpegLibraries::get()
{
    // Opened once, by the first caller; the others wait for it.
    static FfmpegLibraries libraries;
    // A failed open is never retried: every later call returns nullptr without trying again.
    return libraries.complete ? &libraries : nullptr;
}

FfmpegLibraries::FfmpegLibraries()
{
    complete = open();

    if (! complete)
    {
        // Nothing is called through a half-opened set: close what did open.
        for (auto*& handle : handles)
        {
            if (handle != nullptr)
                dlclose (handle);

            handle = nullptr;
        }
    }
}

bool FfmpegLibraries::open()
{
    // Stops at the first library that fails to open. Handles after it stay nullptr, and the
    // constructor's cleanup skips them.
    for (int i = 0; i < 4; ++i)
        if ((handles[i] = dlopen (libraryNames[i], RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return false;

   // #function turns the member's name into a string, so the symbol looked up is the FFmpeg
   // function with that name, and the result lands in the member of the same name.
   #define KESTRO_RESOLVE(library, function) resolve (handles[library], #function, function)

    // The && chain stops at the first missing symbol and leaves the members after it as nullptr,
    // so the constructor then discards the whole set.
    return KESTRO_RESOLVE (avutil, av_malloc)
        && KESTRO_RESOLVE (avutil, av_free)
        && KESTRO_RESOLVE (avutil, av_freep)
        && KESTRO_RESOLVE (avutil, av_strdup)
        && KESTRO_RESOLVE (avutil, av_frame_alloc)
        && KESTRO_RESOLVE (avutil, av_frame_free)
        && KESTRO_RESOLVE (avutil, av_frame_unref)
        && KESTRO_RESOLVE (avutil, av_channel_layout_default)
        && KESTRO_RESOLVE (avutil, av_channel_layout_compare)
        && KESTRO_RESOLVE (swresample, swr_alloc_set_opts2)
        && KESTRO_RESOLVE (swresample, swr_init)
        && KESTRO_RESOLVE (swresample, swr_free)
        && KESTRO_RESOLVE (swresample, swr_get_out_samples)
        && KESTRO_RESOLVE (swresample, swr_convert)
        && KESTRO_RESOLVE (avcodec, avcodec_alloc_context3)
        && KESTRO_RESOLVE (avcodec, avcodec_free_context)
        && KESTRO_RESOLVE (avcodec, avcodec_parameters_to_context)
        && KESTRO_RESOLVE (avcodec, avcodec_open2)
        && KESTRO_RESOLVE (avcodec, avcodec_send_packet)
        && KESTRO_RESOLVE (avcodec, avcodec_receive_frame)
        && KESTRO_RESOLVE (avcodec, av_packet_alloc)
        && KESTRO_RESOLVE (avcodec, av_packet_free)
        && KESTRO_RESOLVE (avcodec, av_packet_unref)
        && KESTRO_RESOLVE (avformat, avio_alloc_context)
        && KESTRO_RESOLVE (avformat, avio_context_free)
        && KESTRO_RESOLVE (avformat, avformat_alloc_context)
        && KESTRO_RESOLVE (avformat, avformat_open_input)
        && KESTRO_RESOLVE (avformat, avformat_find_stream_info)
        && KESTRO_RESOLVE (avformat, avformat_close_input)
        && KESTRO_RESOLVE (avformat, av_find_best_stream)
        && KESTRO_RESOLVE (avformat, av_read_frame);

   #undef KESTRO_RESOLVE
}
