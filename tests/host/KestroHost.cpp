// A small plug-in host for the module tests. It loads one built module through
// the framework's own plug-in hosting, as a DAW would, and runs one scenario of
// checks against it. It prints a line per failed check and a closing tally, and
// exits non-zero when any check failed.
//
//   KestroHost <scenario> <VST3|VST> <module path> [arguments...]
//
// The scenarios live in files of their own and register themselves by name.

#include "HostSupport.h"

#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cout << "usage: KestroHost <scenario> <VST3|VST> <module path> [arguments...]" << std::endl;
        return 2;
    }

   #if JUCE_LINUX
    // What a host does before anything uses the display: plug-ins draw from
    // threads of their own, and on a display without a window manager some of
    // the window properties they set fail; such errors must not end the host.
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::String scenario (argv[1]);
    const auto& scenarios = HostScenario::all();
    auto found = scenarios.find (scenario);

    if (found == scenarios.end())
    {
        std::cout << "unknown scenario " << scenario << std::endl;
        return 2;
    }

    {
        Host host (argv[2], argv[3]);
        for (int i = 4; i < argc; ++i)
            scenarioArguments.add (juce::String::fromUTF8 (argv[i]));

        scenarioFile = scenarioArguments[0];
        check (host.describe(), "the " + host.formatName + " module at " + host.modulePath + " describes a plug-in");

        if (failedChecks() == 0)
            found->second (host);
    }

    std::cout << passedChecks() << " passed, " << failedChecks() << " failed" << std::endl;
    return failedChecks() == 0 ? 0 : 1;
}
