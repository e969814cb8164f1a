#include "PlatformFonts.h"

// The system's font mapper finds a face by its family name, and substitutes one
// where that family is missing; the name goes to the framework as it is.
juce::String PlatformFonts::getFamilyStandingInFor (const juce::String& wanted)
{
    return wanted;
}
