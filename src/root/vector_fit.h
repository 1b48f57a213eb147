// Vector fitting: poles, zeros, factor and delay of a rational transfer
// function estimated from measured complex frequency-response data, written
// as a root-mode input file that the ordinary fit can refine.
//
// Method: relaxed vector fitting (B. Gustavsen, "Improving the pole
// relocating properties of vector fitting", IEEE Trans. Power Delivery 21,
// 2006): the poles are relocated by a linear least-squares solve and an
// eigenvalue problem until they settle, then the residues follow from a
// second least-squares solve; the zeros of the resulting rational function
// are the roots of its numerator, built in 2048-bit arithmetic.
//
// The steps share the record `vf`; vfit() sets it up, and the tests of the
// single steps set it up with vfit_setup().
#pragma once

#include <complex>
#include <cstdio>
#include <string>
#include <vector>

// Poles the record holds; a fit asks for at most VFIT_MAXNPOLES of them,
// so that the numerator (npoles + 2 coefficients) stays within the 100
// coefficients of the zero computation.
constexpr int VFIT_MAXPOLES = 100;
constexpr int VFIT_MAXNPOLES = 98;

// Relocation steps per pole count, and the relative change of the pole set
// under which the relocation has settled.
constexpr int VFIT_MAXITER = 200;
constexpr double VFIT_SETTLED = 1e-5;

// The measured data: n points with frequency f (Hz, all > 0), complex value
// F and weight w (the squared residual of a point is multiplied by w).
struct VfitData {
    std::vector<double> f;
    std::vector<std::complex<double>> F;
    std::vector<double> w;
};

// What a vector fitting run is asked to do.
struct VfitRequest {
    int nmin = 1, nmax = 50;     // smallest and largest number of poles
    std::string outfile;         // the root-mode input file written ("<base>_vfit.kes")
    std::string datafile;        // data file named in the written `fit` line
    int filetype = 1;            // 1 reim, 2 dbdeg, 3 absdeg, 4 db, 5 abs
    std::string typeword;        // the data type as the fit line names it when
                                 // it is no type code ("s11" of a Touchstone
                                 // file); "" to name it by `filetype`
    int fileweight = 1;          // 1 abs, 2 rel, 3 semi, 4 sdev
    std::string refiner;         // command of the root refiner, the program
                                 // part of the shell command line (already
                                 // quoted where needed); "" skips refining
    bool random_start = false;   // random starting poles from the run's
                                 // generator instead of log-spaced ones
};

// The model's relative error |m - F| / |F| over the data points with
// F != 0: root mean square, largest, and the frequency of the largest.
struct VfitError {
    double rms = 0, max = 0, fmax = 0;
};

// One item of the result, in root mode's normalised factors: a real root
// at f Hz is 1 + s/(2 pi f), a pair 1 + s/(w q) + s^2/w^2 with w = 2 pi f.
// A negative f puts the root into the right half-plane (1 - s/(2 pi |f|),
// 1 - s/(w q) + s^2/w^2 with w = 2 pi |f|); q is always positive.
enum VfitItemType { VF_FACTOR = 0, VF_POLE = 1, VF_ZERO = 2, VF_DELAY = 4 };
struct VfitItem {
    int type = VF_FACTOR;  // VfitItemType
    int kind = 1;          // 1 real, 2 complex pair
    double f = 0;          // Hz (signed) for poles and zeros; the value of a
                           // factor (signed); seconds for a delay
    double q = 0;          // quality factor of a pair
};

// The state of one vector fitting run.
struct Vf {
    double fmin = 0;        // lowest data frequency
    double fworst = 0;      // highest data frequency, later the frequency of
                            // the largest weighted error of the latest
                            // residue solve
    std::complex<double> p[VFIT_MAXPOLES];  // poles, rad/s
    int cindex[VFIT_MAXPOLES] = {};          // 0 real, 1 first of a pair, 2 its conjugate
    int npoles = 0;
    double bestssq = 9e99;  // smallest residual sum of squares of the run
    int bestnpoles = 0;     // the pole count of that sum
    std::vector<std::complex<double>> y;  // the data as fitted
    int final = 0;          // 1 during the final evaluation, which computes the result
    double delay = 0;       // delay estimate from the data phase, s
    double fit_delay = 0;   // the delay (s) the data were fitted behind: the
                            // model is m(s) exp(-s fit_delay)
    std::vector<VfitItem> res;       // the result items
    // The model of the latest residue solve: residues per pole (a pair's
    // conjugate member holds the conjugate), constant d, proportional e.
    std::vector<std::complex<double>> c;
    double d = 0, e = 0;
    int iter = 0;           // relocation step counter
    double resratio = -1;   // largest / smallest residue magnitude (-1 without
                            // poles, 9e99 when a residue is exactly zero)
    int origin_zeros = 0;   // zeros exactly at s = 0 of the result
    int origin_poles = 0;   // poles exactly at s = 0 of the result

    // The data (not owned) and the root refiner of the run.
    int nd = 0;
    const double *f = nullptr;
    const std::complex<double> *F = nullptr;
    const double *w = nullptr;
    std::string refiner;
    // Where the summary of the fit is printed, and where the details
    // (progress, coefficients, roots, residues) go: nowhere when null.
    FILE *log = stdout;
    FILE *detail = nullptr;

    // Work space, sized by vfit_setup for the largest pole count so that
    // the relocation steps allocate nothing.
    std::vector<double> sqw;            // sqrt(w) per point
    std::vector<double> a, a2, b, b2;   // least-squares matrices and right-hand sides
    std::vector<double> x;              // solution
    std::vector<double> lswork, eigwork, eigmat;  // grown by the LAPACK calls
    std::vector<double> rss_without;    // sum of squares without one pole, per pole
};

extern Vf vf;

// Vector fitting of `data` for the pole counts nmin, nmin + 2, ... up to
// nmax, as `request` says: prints to vf.log a line with the data range and
// one line per count with the model's error (VfitError), the details to
// vf.detail when set, and writes request.outfile (vfit_write_file) with the
// model of the last count, whole or not at all.  The starting poles are
// log-spaced pairs over the data band (vfit_initial_poles mode 4), or random
// ones (mode 7) with request.random_start.  Fatal: a frequency <= 0 ("f <= 0
// not allowed in vfit"), a value that is not finite, no data, fewer points
// than the first count needs, nmax above VFIT_MAXNPOLES, zeros that cannot
// be found, a file that cannot be written.  A later count with fewer points
// than unknowns stops the counts with a warning.
void vfit(const VfitData &data, const VfitRequest &request);

// Points the record at `data` (which must outlive the fit) with all
// weights, sizes the work space for up to `maxpoles` poles, sets y = F and
// clears the rest of the record.  Fatal when the data have no points, a
// frequency is not positive or a value is not finite.
void vfit_setup(const VfitData &data, int maxpoles);

// Starting poles for vf.npoles = n between fmin and fmax (Hz) by `mode`:
// 1 real linear regular, 2 pairs linear regular, 3 real logarithmic
// regular, 4 pairs logarithmic regular, 5 real linear random, 6 pairs
// linear random, 7 and 8 pairs logarithmic random (random numbers from the
// run's generator).  Pairs: n/2 of them, p = -0.01 w -/+ i w at w = 2 pi f
// (negative imaginary part first), and for odd n one real pole p = -2 pi f
// placed as a single item (at fmin when regular).  Regular placement of k
// items: a + j (b - a)/(k - 1); random: a + u (b - a), u in [0, 1).  Any
// other mode is fatal ("mode").
void vfit_initial_poles(double fmin, double fmax, int mode);

// The basis functions of the current poles at s, phi[0 .. vf.npoles-1]:
// 1/(s - p) for a real pole; 1/(s - a) + 1/(s - a*) and i/(s - a) -
// i/(s - a*) for the pair (a, a*).  Fatal ("cindex") when vf.cindex is not
// a sequence of 0 and 1-2 pairs.
void vfit_basis(std::complex<double> s, std::complex<double> *phi);

// The relocation loop for vf.npoles poles on the data times
// exp(i 2 pi f x vf.delay): up to VFIT_MAXITER steps, until the pole set
// changes by less than VFIT_SETTLED (qdist) from one step to the next.
// Leaves the poles with the smallest residual sum of squares in vf.p and
// returns that sum; with vf.final set it returns the sum of the final
// residue solve, which writes the result.
double vfit_iter(double x);

// One relocation step: the relaxed least-squares problem for the current
// poles, then the new poles as eigenvalues (unstable ones reflected into
// the left half-plane) with vf.cindex set from them.  Returns the residual
// sum of squares of the least-squares solve.  When the problem is singular
// or the eigenvalues cannot be computed the poles stay as they were and
// the result is 9e99.  A vf.cindex outside 0..2 is fatal ("cindex").
double vfit_newpoles();

// Residues, constant d and proportional term e for the current poles by
// least squares, kept in vf.c, vf.d and vf.e; sets vf.resratio, vf.fworst,
// vf.bestssq and vf.bestnpoles and returns the weighted residual sum of
// squares (9e99 when the problem is singular, fatal when that happens with
// `final` set).  With `final` and vf.detail set it prints how much each
// pole reduces the sum.
double vfit_residuals(int final);

// The model of the latest residue solve at f Hz, behind the delay the data
// were fitted with: (d + e s + sum c_j / (s - p_j)) exp(-s vf.fit_delay),
// s = i 2 pi f.
std::complex<double> vfit_model_at(double f);

// The model's relative error against the data (VfitError).
VfitError vfit_model_error();

// Writes the result vf.res as a root-mode input file to `fp`: comment
// lines (data file, pole count, the model's rms and largest relative
// error, the date: the time of SOURCE_DATE_EPOCH when that is set, so that
// a rebuilt file can be compared byte for byte), then per pole and zero its
// line, its name and the `param` lines of the follow-up fit (frequency
// magnitude and Q from a tenth to ten times their value, logarithmic; a
// right-half-plane zero keeps its negative sign), the delay and the factor
// with theirs (magnitude from 1e-5 to 1e5 times; the sign stays), the
// coefficient lines of roots at the origin, and the lines `fit <data file>
// <type> <weight>` and `rewrite samebetter`.  Root mode reads at most 20
// poles and zeros: more give a warning.
void vfit_write_file(const VfitRequest &request, FILE *fp);

// The relative distance between two pole sets: for every pole of either
// set (each pair once, by its member with non-negative imaginary part), the
// distance to the nearest pole of the other set divided by its own
// magnitude; the largest of these.  Fatal when the first member of a pair
// has a negative imaginary part.
double qdist(const std::complex<double> *p1, const int *c1, int n1,
             const std::complex<double> *p2, const int *c2, int n2);

// The zeros of d + e s + sum residues[j] / (s - vf.p[j]) in 2048-bit
// arithmetic, refined by the root refiner; fills vf.res with the factor,
// the poles, the zeros (right-half-plane ones with a negative frequency,
// VfitItem) and the delay vf.fit_delay when it is positive, sorted by
// frequency magnitude; prints the details to vf.detail when set.  A pole
// with an exactly zero residue is left out of the result; zeros (poles)
// exactly at the origin are counted in vf.origin_zeros (vf.origin_poles);
// an identically zero function gives the factor 0 only.  False, after a
// warning that names the pole count, when the roots cannot be found.
bool vfit_zeroes(const std::complex<double> *residues, double d, double e);
