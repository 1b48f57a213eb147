// The digital filter in `root` as an integer implementation (fractions
// anum/aden, bnum/bden with 32-bit signed arithmetic and division that
// truncates toward zero), simulated on sine waves to see how large an input
// it handles.
#pragma once

#include <complex>
#include <cstdio>
#include <string>

#include "root/root_record.h"

// Ranges of the two node groups: 16-bit nodes (input, quotients, output)
// and 32-bit nodes (products and sums).
constexpr double kRange16 = 32767;
constexpr double kRange32 = 2147483647;

// The smallest and largest value seen in each node group and the node at
// which each was reached.  A value replaces the minimum only when strictly
// smaller and the maximum only when strictly larger.
struct NodeRange {
    double min16 = 1, max16 = -1, min32 = 1, max32 = -1;
    std::string nmin16 = "<(unused)>", nmax16 = "<(unused)>";
    std::string nmin32 = "<(unused)>", nmax32 = "<(unused)>";

    // Percent of the range used by the most loaded node of each group.
    double p16() const;
    double p32() const;
    // The node of largest magnitude of each group: the maximum's, unless
    // the minimum has the strictly larger magnitude.
    const std::string &name16() const;
    const std::string &name32() const;
};

// The integer filter: y[n] from x[n] and the histories.  Variant by
// root.samedenom: 0 gives y = trunc(Sa/Da) - trunc(Sb/Db), Sa = sum anum[i]
// x[n-i], Sb = sum bnum[i] y[n-i]; 1 keeps the state w with a common
// denominator D = Da = Db: w = Sa - sum bnum[i] trunc(w[n-i]/D), y =
// trunc(w/D).  Without b coefficients beyond b0 the b part is left out.
//
// Every node is computed exactly, in integers wider than 32 bits, so that
// the loads of a probing simulation scale with its amplitude.  A node that
// leaves the 32-bit range is an overflow of the real implementation: it is
// recorded with its value (above 100 % of its range) and remembered
// (overflowed(), overflow_node()), and the simulation goes on.  A value
// beyond 2^62, which only a filter that grows without bound reaches, stops
// the filter (diverged()): from then on step() returns 0.
class IntegerFilter {
public:
    // Reads na, nb, anum, bnum and samedenom from `root`.  Da and Db must
    // not be 0 (Db only matters with b coefficients beyond b0).
    IntegerFilter(int da, int db);

    // Processes one input sample and returns y[n]; records every node in
    // `range` when it is not null.
    long long step(long long x, NodeRange *range);

    bool overflowed() const { return !overflow_node_.empty(); }
    bool diverged() const { return diverged_; }
    // "%s[%d]" name of the first node that left the 32-bit range.
    const std::string &overflow_node() const { return overflow_node_; }

private:
    using Wide = __int128;
    void note(NodeRange *range, int group, double v, const char *kind, int index);
    // Checks a node's exact value: false when the filter diverged.
    bool check(Wide v, const char *kind, int index);

    int na_, nb_, da_, db_;
    bool same_;
    long long anum_[MAXCOEF], bnum_[MAXCOEF];
    long long xh_[MAXCOEF] = {}, yh_[MAXCOEF] = {};  // x[n-i], and y[n-i] or w[n-i]
    bool diverged_ = false;
    std::string overflow_node_;
};

// Number of samples of a simulation at f Hz without settling time:
// (int)(8 root.fsamp / f) + 1.  A frequency that is not positive, or one so
// low that more than kMaxSamples samples would be needed, is a fatal error.
constexpr long kMaxSamples = 10000000;
int iir_samples(double f);

// The samples a simulation lets the filter settle before it measures: the
// slowest pole's envelope r^n falls below kSettled after `samples` samples
// (0 without poles).  When that takes more than kMaxSettle samples (a pole
// on or outside the unit circle never settles), `samples` is kMaxSettle
// and `capped` is set.  `radius` is the largest pole radius, -1 when the
// poles could not be found (then `capped` is set too).
constexpr double kSettled = 1e-6;
constexpr long kMaxSettle = 2000000;
struct IirSettle {
    long samples = 0;
    bool capped = false;
    double radius = 0;
};
IirSettle iir_settle();

// A simulation at f Hz that settles for `settle` samples: the gain
// measurement starts at max((int)(4 fsamp / f), settle), and runs over the
// (int)(8 fsamp / f) - (int)(4 fsamp / f) + 1 samples after that; every
// node is watched from the first sample on, so the loads include the
// start of the sine.

// The largest input amplitude before the most loaded node reaches 100 % of
// its range, extrapolated from a simulation at amplitude 10000 at f Hz:
// 1000000 / max(P16, P32); infinite when no node is loaded (a sine that is
// 0 at every sample).  An overflow is reported as a message.
double iirmaxinput(int da, int db, double f, long settle = 0);

// Simulates amplitude A at f and returns the complex gain G measured over
// the measured samples: the sums of y sin and y cos divided by K A / 2.
// NaN parts after an overflow.
void iirminone(int da, int db, double f, double a, std::complex<double> &g, long settle = 0);

// Simulates amplitude A at f with every node tracked; when `file` is not
// null writes the rest of a line of the maximum-input file, "%10g %10g
// %8.4f " (gain in dB, phase in degrees, distortion in percent of the rms
// signal) and "%5.2f %5.2f %c %8s %8s\n" (P16, P32, '#', the most loaded
// 16-bit and 32-bit node), and returns A 100 / max(P16, P32).  An overflow
// is reported as a message; the gain and distortion are not numbers when
// the filter diverged.
double iirmaxone(int da, int db, double f, double a, FILE *file, long settle = 0);
