// Measured-data files: reading the points of a frequency response, noise
// spectrum or maximum-input curve, their weights and bounds, and the set-up
// of the fit that depends on the data (default sweep, objective bands).
//
// A data line holds the frequency in Hz and the measured value in one of
// five forms (reim, dbdeg, absdeg, db, abs), optionally the keyword min or
// max (a bound instead of a value; magnitudes only) and a weight column.
// Numbers are plain decimal numbers with an optional exponent, without SI
// suffixes.  "#" starts a comment; a line beginning with "end" ends the data.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit_record.h"

// Longest data line (without its line end).  A longer line is refused
// rather than read in pieces, which would turn its tail into a data point.
constexpr size_t kMaxDataLine = 510;

// The frequency bands of the design objectives that count data points.
struct DataBands {
    int mininput = 0;                 // count the points of [mininputf1, mininputf2]
    double mininputf1 = 0, mininputf2 = 0;
    int minnoise = 0;                 // mark the points of [minnoisef1, minnoisef2] inband
    double minnoisef1 = 0, minnoisef2 = 0;
};

// The points of one data file, sorted by ascending frequency (points of
// equal frequency keep the order of the file).
struct MeasuredData {
    std::vector<DataPoint> d;
    int minmaxdata = 0;     // 1: some point is a bound
    int nmininput = 0;      // points inside the mininput band
    int nminno = 0;         // points inside the minnoise band (inband set)
    double fmin = 9e99;     // Hz, lowest frequency stored (9e99 without points)
    double fmax = -9e99;    // Hz, highest frequency stored (-9e99 without points)
};

// Reads the whole file `file` (rewound first) as data of type `filetype`
// (DataFileType) weighted by `fileweight` (DataWeighting).  `weightwarn` is
// the once-per-run flag of the weight-column question: the question is
// asked when it is 0, and it is then set.  The `bw` of every point is 0
// (see makeintlist).  Every malformed line is fatal with a message naming
// it; a read error is fatal.  Zero points are dropped with a warning.
MeasuredData read_data_file(FILE *file, int filetype, int fileweight, const DataBands &bands,
                            int &weightwarn);

// The fit's data: reads `file` with ke.filetype and ke.fileweight into
// ke.d, ke.nd, ke.minmaxdata and ke.nminno, the bands taken from the
// mininput and minnoise objectives of `ke`.  A file without any data point
// is fatal, naming ke.datafile.  Then: without a freq instruction the sweep
// becomes the data's range with 400 intervals (logarithmic when the lowest
// frequency is positive and the range spans more than a factor 9); an
// objective band without data points switches its objective off with a
// warning, one with points is reported (minnoise: with the bandwidths of
// makeintlist); a phase-margin objective is reported.
void read_data(FILE *file);

// Weight of one point's squared residual.  `line` names the data line in
// messages; `hasweight` is 1 when a weight column was read (`value`), else
// 0; `mag2` is the squared magnitude of the measured value.  Any other
// `hasweight` is an internal error.  The weighting is ke.fileweight, the
// question flag ke.weightwarn.
double weight(const std::string &line, int hasweight, double value, double mag2);

// Sets the `bw` of the ke.nminno in-band points of ke.d so that they
// partition [ke.minnoisef1, ke.minnoisef2] at the midpoints between
// neighbouring frequencies, and reports the band.  Requires ke.nminno > 0.
void makeintlist();

// True when `line`, after leading blanks and tabs, begins with one of the
// comment markers in.comment (case-sensitive).  Requires in.ncomment > 0.
bool comline(const std::string &line);

// -1, 0 or 1 as a's frequency is below, equal to or above b's.
int datacomp(const DataPoint &a, const DataPoint &b);

// 10^(x/20): a level in dB as a linear magnitude.
double db2abs(double x);

// Replace a magnitude (in dB, resp. linear) *a and a phase in degrees *b by
// the real part (*a) and the imaginary part (*b) of the complex value.
void dbdeg2reim(double *a, double *b);
void absdeg2reim(double *a, double *b);
