/*
 * CPU time used by the calling thread, in seconds.
 */
#include "ThreadClock.h"

#include <time.h>

double ThreadClock::getProcessorSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}
