#pragma once

#include <juce_core/juce_core.h>

/** What the operating system says about the process: the facts a saved state
    records about where and when it was written. Each platform has its own
    source file; the build compiles the one for its platform.
*/
class PlatformInfo
{
public:
    /** The account name of the user the process runs as, from the system's
        account database; empty when the system gives none. */
    static juce::String getUserName();

    /** The current time in UTC as year-month-dayThours:minutes:secondsZ
        (2024-05-17T13:45:09Z); empty when the clock cannot be read. */
    static juce::String getUtcTimeStamp();

    /** The full path of the executable of the program that hosts the module. */
    static juce::String getHostApplicationPath();
};
