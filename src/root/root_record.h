// The root-mode record `root`: a transfer function given directly by poles,
// zeros, factor, frequency factor, delay and the coefficient polynomials a
// and b (in IIR mode the coefficients of a recursive digital filter in
// z^-1), with the digital-filter and noise-generator requests.  The readers
// of the root-mode instructions fill it; the evaluation, the fit and the
// reports read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/output_types.h"
#include "common/pole_zero.h"

constexpr int MAXPOLE = 20;    // poles of a transfer function
constexpr int MAXZERO = 20;    // zeros of a transfer function
constexpr int MAXCOEF = 100;   // a and b coefficients each (a0 .. a99)
constexpr int MAXEXTRA = 200;  // lines written by the coefficient rounding

// Bit values of root.aflag[i] / root.bflag[i].
constexpr uint16_t kCoefSet = 1;       // given by an a/b line
constexpr uint16_t kCoefParam = 2;     // a fit parameter
constexpr uint16_t kCoefFraction = 4;  // held as the fraction num/den

// The output types of root mode: up to five codes (OutputType) in the order
// given; dB and degrees unless a `tfoutput` line set them (`set` = 1).
struct RootOutputTypes {
    int set = 0;
    int n = 2;
    int otype[MAXOTYPE] = {OT_DB, OT_DEG, 0, 0, 0};
};

struct Root {
    int rmode = 0;               // 0 circuit mode, 1 pole-zero, 2 digital filter,
                                 // 3 digital filter to be derived (iir ... start)
    int npole = 0;               // poles in use, at most MAXPOLE
    int nzero = 0;               // zeros in use, at most MAXZERO
    PoleZero pole[MAXPOLE];      // in input order
    PoleZero zero[MAXZERO];
    double delay = 0;            // s; 0 means no delay term
    double factor = 1;           // magnitude of the overall factor
    int factorsign = 1;          // -1 when the factor was given negative
    double ffactor = 1;          // frequency factor, positive
    int delaypar = 0, factorpar = 0, ffactorpar = 0;  // fit parameters
    int delayset = 0, factorset = 0, ffactorset = 0;  // instruction read
    RootOutputTypes ot;
    int na = 0, nb = 0;          // coefficients in use (highest index + 1)
    double fsamp = 1.0;          // Hz, sampling frequency of the IIR filter
    double a[MAXCOEF] = {};
    double b[MAXCOEF] = {};
    int anum[MAXCOEF] = {}, aden[MAXCOEF] = {};  // fraction of a[i]
    int bnum[MAXCOEF] = {}, bden[MAXCOEF] = {};
    uint16_t aflag[MAXCOEF] = {}, bflag[MAXCOEF] = {};  // kCoef* bits
    int iirstab = 0;             // stability check in the fit
    double iirstablimit = 0.995; // largest pole radius allowed
    int iirround = 0, maxa = 0, maxb = 0, stepa = 0, stepb = 0, samedenom = 0;
    int iirmax = 0;              // maximum-input estimation requested
    int nextra = 0;              // lines of the rounding for the rewrite
    std::vector<std::string> extra;
    int iirdcgain = 0;           // a0 derived from the wanted dc gain
    double iirdcgain_val = 0;
    int startna = 0, startnb = 0;  // sizes for the IIR start mode
    int cfile = 0;               // C code of the filter requested
    std::string cfn;
    int rndgen = 0;              // noise generator: 1 plain, 2 alias mode
    double rndgenfsamp = 0;      // Hz
    std::string rndgencfile;
    int lastpole = -1, lastzero = -1;  // entries read last, for fit names
};

extern Root root;

// Gives `root` its start values and forgets the previous point of the
// root-mode outputs (group delay); called by init().
void root_init();
