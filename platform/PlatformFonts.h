#pragma once

#include <juce_graphics/juce_graphics.h>

/** Which installed face stands in for a font family that the program asks for
    by name. Each platform has its own source file; the build compiles the one
    for its platform.
*/
class PlatformFonts
{
public:
    /** The family name to hand the framework when text should be drawn in the
        family `wanted`.

        Where a face of that family is installed, this is `wanted` itself. On
        Windows it always is: the system finds or substitutes the face by name.
        On Linux the framework draws no text at all in a family it cannot find,
        so there it is the installed family that fontconfig matches for
        `wanted` (with no face of the name installed, a sans-serif name such as
        "Microsoft Sans Serif" matches the system's default sans-serif family).
        It is empty when no installed family can be named, which leaves the
        choice to the framework.
    */
    static juce::String getFamilyStandingInFor (const juce::String& wanted);
};
