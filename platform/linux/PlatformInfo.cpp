/*
 * Reports the effective user's account name, the current UTC time as text and the host
 * application's path; the first two return an empty string when the underlying call fails.
 */
#include "PlatformInfo.h"

#include <ctime>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

juce::String PlatformInfo::getUserName()
{
    // The effective user's entry in the account database; the environment's
    // USER or LOGNAME can say anything.
    const auto suggested = sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it suggests no size, hence the 1024 fallback.
    std::vector<char> buffer (suggested > 0 ? (size_t) suggested : 1024);

    for (;;)
    {
        passwd entry {};
        passwd* found = nullptr;
        const auto error = getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &found);

        // ERANGE means the buffer was too small: it doubles until 1 MiB, after which ERANGE falls
        // through to the empty result.
        if (error == ERANGE && buffer.size() < (size_t) 1 << 20)
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }

        if (error != 0 || found == nullptr || found->pw_name == nullptr)
            return {};

        return juce::String::fromUTF8 (found->pw_name);
    }
}

juce::String PlatformInfo::getUtcTimeStamp()
{
    const auto now = std::time (nullptr);
    std::tm broken {};

    if (now == (std::time_t) -1 || gmtime_r (&now, &broken) == nullptr)
        return {};

    char text[30] = {};
    const auto length = std::strftime (text, sizeof (text), "%FT%TZ", &broken);
    return juce::String::fromUTF8 (text, (int) length);
}

juce::String PlatformInfo::getHostApplicationPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}
