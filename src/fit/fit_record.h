// The fit record `ke`: the measured data, the fit parameters with their
// limits, coordinates and dependents, the fitted function and the design
// objectives; with the parameter record (`pap`), the fit point
// (`fitpoint`) and the start and final points of the run's fit.  The fit
// switches of the command line are in the options record `opt`.
//
// The instruction readers and the data reader fill the record while the
// input is read; the fit set-up completes the fitted function; afterwards
// the optimisers, the report, the plot and the rewrite only read it (the
// model values the parameters point at change, the record does not).
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit.h"

constexpr int MAXPARAM = 100;   // fit parameters of one run
constexpr int MAXDEP = 10;      // dependent values of one parameter
constexpr int DATAFILELEN = 255;  // characters of a data file name

// Kind of a data point (DataPoint::type).
enum DataPointType {
    DP_MAG = 1,      // magnitude point: `re` is the linear magnitude
    DP_COMPLEX = 2,  // complex point: `re` + j `im`
    DP_MAX = 3,      // upper bound of the magnitude ("max"), `re` the bound
    DP_MIN = 4,      // lower bound of the magnitude ("min"), `re` the bound
};

// Data type of the measured-data file (ke.filetype), in the codes of the
// `fit` and `vfit` instructions.
enum DataFileType { FT_REIM = 1, FT_DBDEG = 2, FT_ABSDEG = 3, FT_DB = 4, FT_ABS = 5 };

// Weighting of the squared residuals (ke.fileweight).
enum DataWeighting { FW_ABS = 1, FW_REL = 2, FW_SEMI = 3, FW_SDEV = 4 };

// The fitted function (ke.functype); FN_NONE until the fit set-up chose one.
enum FitFunction {
    FN_NONE = -1,
    FN_UOUTPUT = 1,   // voltage of the first uoutput node
    FN_IOUTPUT = 2,   // current of the first ioutput
    FN_ZIN = 3,       // input impedance
    FN_OPDIFF = 4,    // differential input voltage of an op-amp
    FN_MAXINPUT = 5,  // maximum input signal
    FN_NOISE1 = 6,    // noise of one source
    FN_NOISESUM = 7,  // noise sum
    FN_OPSTAB = 8,    // loop gain of an op-amp
};

// Dependency of a dependent value on its parameter (FitParam::deptype).
enum DepType { DEP_SAME = 1, DEP_PROP = 2, DEP_RECIP = 3 };

// One measured point, in linear units (magnitudes are never in dB here).
struct DataPoint {
    int type = DP_MAG;   // DataPointType
    double f = 0;        // Hz
    double re = 0;       // real part of a complex point, else the magnitude
    double im = 0;       // imaginary part of a complex point, else 0
    double weight = 1;   // weight of the squared residual, >= 0
    int inband = 0;      // 1: inside the `minnoise` band
    double bw = 0;       // Hz, bandwidth the point stands for in the minnoise sum
};

// A fit parameter (`pap`): one model value that the fit varies, with up to
// MAXDEP dependent values that follow it.  `p` and `dep[k]` point into the
// element tables of `circ`, the op-amp models or `root`; those tables do not
// move once the first parameter is declared, so the addresses stay valid for
// the whole run.
struct FitParam {
    std::string name;            // as written in the param line, at most NAMELEN characters
    int lin = 0;                 // 1 linear coordinate, 0 logarithmic
    int ndep = 0;                // dependent values in use
    std::string depname[MAXDEP];
    double *p = nullptr;         // the model value this parameter sets
    double *dep[MAXDEP] = {};    // the dependent model values
    double min = 0, max = 0;     // limits, in the value's own units
    double alpha = 0;            // steepness of the limit penalty, > 0
    double tmax = 0, tmin = 0;   // limits in fit coordinates (ln for logarithmic)
    int deptype[MAXDEP] = {};    // DepType of each dependent
    double depfactor[MAXDEP] = {};  // factor of a proportional or reciprocal dependent
};

// The design demands a fit holds as constraints at its end (FitPoint::slack).
enum Demand {
    DEMAND_INPUT,   // mininput / minsignal: the least maximum input or signal in the band
    DEMAND_NOISE,   // minnoise / mininputnoise: the rms noise of the band
    DEMAND_MARGIN,  // minmargin: the least phase margin of the listed op-amps
    NDEMAND
};

// A point of fit coordinates with its objective and penalty parts
// (`fitpoint`).  Coordinate i is the value of parameter i, or its natural
// logarithm for a logarithmic parameter.  Copied by value; holds no
// pointers, so an optimiser's working points need no allocation.
struct FitPoint {
    double x[MAXPARAM] = {};  // coordinates, the first ke.nparam used
    double chi2 = 0;          // weighted sum of squared residuals
    double chi2lim = 0;       // after the limit penalty
    double chi2mi = 0;        // after the mininput penalty
    double chi2mn = 0;        // after the minnoise penalty
    double f = 0;             // the objective: after all penalties
    double rmsnoise = 0;      // V or A rms in the minnoise band (with ke.minnoise)
    // Per Demand: how far it is met, relative to the required value (>= 0
    // where it holds, -shortfall where not; 0 for a demand that is off),
    // and the value reached (V or A of the least maximum input or signal,
    // V or A rms, degrees).
    double slack[NDEMAND] = {};
    double reached[NDEMAND] = {};
};

struct Ke {
    // Measured data.
    std::string datafile;        // as named in the fit (or vfit) line
    int filetype = 0;            // DataFileType
    int fileweight = 0;          // DataWeighting
    int nd = 0;                  // points stored
    std::vector<DataPoint> d;    // sorted by ascending frequency
    int minmaxdata = 0;          // 1: some point is a bound (min or max)
    int weightwarn = 0;          // 1 once the weight-column question was asked

    // Parameters, in declaration order.
    int nparam = 0;
    std::vector<FitParam> param;

    // The fitted function, chosen by the fit set-up.
    OutputTypes ot;              // output types of the fitted output
    int functype = FN_NONE;      // FitFunction
    int fitidx1 = -1, fitidx2 = -1;  // solution indices it reads (-1 none)
    int iopfit = 0;              // op-amp of an opdiff, opstab or op-amp noise function

    // Design objectives.
    int mininput = 0;            // 0 off, 1 maximum input, 2 signal at a node, 3 through a component
    int mininputidx = 0;         // node or current unknown of minsignal
    double mininputval = 0;      // required maximum input or signal
    double mininputf1 = 0, mininputf2 = 0;  // Hz, band
    int minnoise = 0;            // 1: the minnoise objective is on
    int mininputnoise = 0;       // 1: its noise is referred to the input
    int nminno = 0;              // data points inside the minnoise band
    double minnoiseval = 0;      // V or A rms target
    double minnoisef1 = 0, minnoisef2 = 0;  // Hz, band
    int nminmargin = 0;
    std::vector<int> minmarginop;
    double minmargin = 15;       // degrees
    int mult = 0;                // 1: several unity-gain crossings of one loop are allowed
    double noisescale = 1;       // factor of the mininputnoise reference

    // Output files of a fit.
    int eagle = 0;               // 1: write the EAGLE value script
    std::string efn;             // its file name
    int lastbestfail = 0;        // 1 once the intermediate-result file could not be written
};

extern Ke ke;

// The run's start point (the values read from the input file, or the
// random start) and final point, set by the fit driver; the rewrite and the
// report read them.
extern FitPoint pstart, pfinal;

// Resets the record and the two points.
void ke_init();
