// Measured-data files: reading the points of a frequency response, noise
// spectrum or maximum-input curve, their weights and bounds, and the set-up
// of the fit that depends on the data (default sweep, objective bands).
//
// A data line holds the frequency in Hz and the measured value in one of
// five forms (reim, dbdeg, absdeg, db, abs), optionally the keyword min or
// max (a bound instead of a value; magnitudes only) and a weight column.
// Numbers are plain decimal numbers with an optional exponent, without SI
// suffixes.  The columns are separated by blanks and tabs, by commas or by
// semicolons, one kind a file, found from its first data line.  Lines
// starting with "#", "!" or ";" are comments, "#" after the numbers starts
// one too; a first line that is not numbers holds the column names; a line
// beginning with "end" ends the data.  Touchstone files (touchstone.h) are
// read into the same points.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit_record.h"
#include "fit/touchstone.h"

// Longest data line (without its line end).  A longer line is refused
// rather than read in pieces, which would turn its tail into a data point.
constexpr size_t kMaxDataLine = 510;

// Where the points come from beyond the type and weighting: a Touchstone
// file's parameter, and whether the frequencies must be above 0 Hz.
struct DataSource {
    bool touchstone = false;   // read `choice` from a Touchstone file
    TouchstoneChoice choice;
    bool positive_f = false;   // vfit: every frequency above 0 Hz
};

// Reads one line of the data file `name` into `line`, without its line end
// (LF or CR LF); false at the end of the file.  `number` counts the lines.
// Reading stops at `most` characters plus one: a longer line is fatal,
// "data file '%s', line %ld: longer than %zu characters", naming neither
// more of it nor holding more of it in memory.  A NUL byte or a read error
// is fatal.
bool read_data_line(FILE *file, std::string &line, const std::string &name, long &number,
                    size_t most);

// True when `token` is a plain decimal number with optional sign, fraction
// and exponent, and nothing else ("inf", "nan", "0x10" and "1,5" are not).
bool is_decimal_number(const std::string &token);

// True when `token` is digits, a comma and digits, as a decimal comma
// writes a number ("1,5", "-0,25").
bool has_decimal_comma(const std::string &token);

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
    bool plain = true;      // blank-separated columns: gnuplot reads the file as it is
};

// Reads the whole file `file` (rewound first) as data of type `filetype`
// (DataFileType) weighted by `fileweight` (DataWeighting), from `source`:
// a plain data file or one parameter of a Touchstone file, as complex data
// (filetype reim) or as magnitudes (db, abs).  `name` names the file in
// messages; a first line taken as column names is reported, every
// unreadable line is fatal naming the file, the line and what was expected.
// A negative frequency is fatal, so is 0 Hz when source.positive_f.  `weightwarn` is
// the once-per-run flag of the weight-column question: the question is
// asked when it is 0, and it is then set.  The `bw` of every point is 0
// (see makeintlist).  Every malformed line is fatal with a message naming
// it; a read error is fatal.  Zero points are dropped with a warning.
MeasuredData read_data_file(FILE *file, int filetype, int fileweight, const DataBands &bands,
                            int &weightwarn, const DataSource &source = DataSource(),
                            const std::string &name = "data file");

// The fit's data: reads `file` (from `source`) with ke.filetype and
// ke.fileweight into
// ke.d, ke.nd, ke.minmaxdata and ke.nminno, the bands taken from the
// mininput and minnoise objectives of `ke`.  A file without any data point
// is fatal, naming ke.datafile.  Then: without a freq instruction the sweep
// becomes the data's range with 400 intervals (logarithmic when the lowest
// frequency is positive and the range spans more than a factor 9); an
// objective band without data points switches its objective off with a
// warning, one with points is reported (minnoise: with the bandwidths of
// makeintlist); a phase-margin objective is reported.
void read_data(FILE *file, const DataSource &source = DataSource());

// True unless the last data file read by read_data() was one gnuplot cannot
// read as it is: a Touchstone file, or columns separated by commas or
// semicolons.  True before any data file is read.
bool data_file_is_plain();

// The parameter word ("s11", "s21db") of the last Touchstone file read by
// read_data(), "" when the last data file was no Touchstone file.
std::string data_file_type_word();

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
