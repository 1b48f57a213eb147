// Wall-clock intervals.
#include "common/clock.h"

// Subtracts seconds and microseconds apart; a negative microsecond part borrows one second first.
double timeval_subtract(const timeval &t0, const timeval &t1)
{
    long sec = t1.tv_sec - t0.tv_sec;
    long usec = t1.tv_usec - t0.tv_usec;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    return sec + usec * 1e-6;
}
