// Progress displays on the standard output.
#include "common/progress.h"

#include <algorithm>
#include <unistd.h>

bool progress_in_place()
{
    static const bool tty = isatty(STDOUT_FILENO) == 1;
    return tty;
}

std::string progress_back(int n)
{
    // n must be 0 or more, since the cast turns a negative count into a huge length.
    return progress_in_place() ? std::string(static_cast<size_t>(n), '\b') : std::string();
}

double progress_interval(double pstep)
{
    // Away from a terminal, a pstep of 0.5 becomes 5 while 10 stays 10.
    return progress_in_place() ? pstep : std::max(pstep, kPlainProgressSeconds);
}
