// Leaks one parameter on purpose. With the framework's leak detector on, the
// report of it must reach the standard error stream when the program ends: the
// tests that look for no such report rely on it being shown.

#include "AudioParameterFloatVornack.h"

int main()
{
    new juce::AudioParameterFloatVornack ("leaked", "Leaked", 0.0f, 1.0f, 0.5f, 2, "");
    return 0;
}
