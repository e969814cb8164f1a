// The framework's Windows helpers that its reader below is written with (COM
// pointers, loading functions from system DLLs); they must be asked for before
// the first framework header.
#define JUCE_CORE_INCLUDE_COM_SMART_PTR 1
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1

#include "SampleFormats.h"

// The framework's basic formats end with its Windows Media reader, which loads
// the Windows Media runtime when a file is opened.
//
// Built with MinGW, the framework leaves that reader out of its audio-format
// module whatever the configuration says. Its source ships with the module, so
// it is compiled here instead and registered after the basic formats, where
// the module would have put it. The reader's interfaces come from the Windows
// Media headers; <initguid.h> first, so that this file defines the interface
// IDs it uses.
#if JUCE_USE_WINDOWS_MEDIA_FORMAT
 #define KESTRO_WINDOWS_MEDIA_READER_BUILT_IN 1
#elif JUCE_MINGW
 #define KESTRO_WINDOWS_MEDIA_READER_BUILT_IN 0
 #include <initguid.h>
 #include <wmsdk.h>
 #include <nserror.h>
 #include <juce_audio_formats/codecs/juce_WindowsMediaAudioFormat.cpp>
#else
 #error "the Windows Media reader must be built in"
#endif

void registerSampleFormats (juce::AudioFormatManager& formatManager, double, int)
{
    // Every one of these readers decodes only what it is asked to read, so the
    // caller's bound on what it reads needs passing on to none of them.
    formatManager.registerBasicFormats();

   #if ! KESTRO_WINDOWS_MEDIA_READER_BUILT_IN
    formatManager.registerFormat (new juce::WindowsMediaAudioFormat(), false);
   #endif
}
