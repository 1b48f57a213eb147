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

// Number of samples of a simulation at f Hz: (int)(8 root.fsamp / f) + 1.
// A frequency that is not positive, or one so low that more than
// kMaxSamples samples would be needed, is a fatal error.
constexpr long kMaxSamples = 10000000;
int iir_samples(double f);

// The largest input amplitude before the most loaded node reaches 95 % of
// its range, extrapolated from a simulation at amplitude 10000 at f Hz:
// 950000 / max(P16, P32).  An overflow is reported as a message.
double iirmaxinput(int da, int db, double f);

// Simulates amplitude A at f and returns the complex gain G measured over
// the second half of the samples (from (int)(4 fsamp / f) on): the sums of
// y sin and y cos divided by K A / 2.  NaN parts after an overflow.
void iirminone(int da, int db, double f, double a, std::complex<double> &g);

// Simulates amplitude A at f with every node tracked; writes the rest of a
// line of the maximum-input file, "%10g %10g %8.4f " (gain in dB, phase in
// degrees, distortion in percent of the rms signal) and "%5.2f %5.2f %c %8s
// %8s\n" (P16, P32, '#', the most loaded 16-bit and 32-bit node), and
// returns A 95 / max(P16, P32).  An overflow is reported as a message; the
// gain and distortion are not numbers when the filter diverged.
double iirmaxone(int da, int db, double f, double a, FILE *file);
