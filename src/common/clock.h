// Wall-clock intervals, for progress displays and the time a run used.
#pragma once

#include <sys/time.h>

// Seconds from t0 to t1.
double timeval_subtract(const timeval &t0, const timeval &t1);
