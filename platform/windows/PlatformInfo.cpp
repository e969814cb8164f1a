#include "PlatformInfo.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <ctime>
#include <cwchar>

juce::String PlatformInfo::getUserName()
{
    // A zero-filled buffer offered one unit short, so the text always ends in a
    // zero. The call's result is not needed: on failure the buffer stays empty.
    WCHAR name[256] = {};
    DWORD count = 255;
    GetUserNameW (name, &count);

    const auto length = wcsnlen (name, 256);
    const auto kept = length < (size_t) count ? length : (size_t) count;

    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)),
                         kept);
}

juce::String PlatformInfo::getUtcTimeStamp()
{
    const __time64_t now = _time64 (nullptr);
    const tm* broken = _gmtime64 (&now);

    if (broken == nullptr)
        return {};

    // %Y-%m-%d and %H:%M:%S rather than %F and %T: the older C run-time that
    // MinGW links by default knows only the C89 conversions.
    char text[30] = {};
    const auto length = strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", broken);
    return juce::String::fromUTF8 (text, (int) length);
}

juce::String PlatformInfo::getHostApplicationPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}
