#pragma once

/** The processor time the calling thread has used, for tests that compare how
    long two pieces of work take in the same run. Unlike a wall clock it does
    not count the time the thread waits for a core, so a busy machine does not
    skew the comparison. Each platform has its own source file.
*/
class ThreadClock
{
public:
    /** Seconds of processor time the calling thread has used so far. */
    static double getProcessorSeconds();
};
