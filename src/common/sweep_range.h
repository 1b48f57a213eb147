// The frequency sweep of a run as the `freq` instruction gives it, shared
// by circuit and root mode.
#pragma once

struct SweepRange {
    double fmin = 0, fmax = 0;  // Hz
    int fsteps = -1;            // intervals; -1 not given
    int ftype = -1;             // 1 lin, 2 log; -1 not given
    int fsource = 0;            // 0 none yet, 1 from a `freq` line; other values
                                // when the frequencies come from a data file
};
