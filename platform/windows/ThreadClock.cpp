/*
 * Kernel plus user CPU time of the calling thread, in seconds; zero if the system refuses the
 * query.
 */
#include "ThreadClock.h"

#include <windows.h>

double ThreadClock::getProcessorSeconds()
{
    FILETIME creation {}, exit {}, kernel {}, user {};

    if (! GetThreadTimes (GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0.0;

    // Joins the two 32-bit halves.
    const auto ticks = [] (const FILETIME& t) { return ((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime; };

    // Both are counted in units of 100 ns.
    return (double) (ticks (kernel) + ticks (user)) * 1.0e-7;
}
