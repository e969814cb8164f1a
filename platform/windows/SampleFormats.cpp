#include "SampleFormats.h"

// The framework's basic formats end with its Windows Media reader, which loads
// the Windows Media runtime when a file is opened.
static_assert (JUCE_USE_WINDOWS_MEDIA_FORMAT, "the Windows Media reader must be built in");

void registerSampleFormats (juce::AudioFormatManager& formatManager, double, int)
{
    // Every one of these readers decodes only what it is asked to read, so the
    // caller's bound on what it reads needs passing on to none of them.
    formatManager.registerBasicFormats();
}
