// The vector fitting run: data scan, the pole-count loop, starting poles,
// the relocation loop and the distance between pole sets.
#include "root/vector_fit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/messages.h"
#include "common/numerics.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/random.h"

// Fits a sum of pole terms to weighted complex data by moving the poles again and again, then
// writes the resulting model. All steps share the record vf: vfit_setup checks the data, clears
// the record and sizes the work arrays, vfit_initial_poles places the first poles, and vfit_iter
// relocates them until they settle, keeping the best set. vfit drives this for a growing number of
// poles, then repeats the last count as the final fit and looks for the zeros before it opens the
// output. The record points into the caller's data, which must therefore outlive the run.
Vf vf;

namespace {

using cplx = std::complex<double>;

// The line that overwrites itself on a terminal while the poles move.
void progress(double x)
{
    if (!vf.detail)
        return;
    // The 32 backspaces match the width of the fields, 3 + 1 + 11 + 1 + 12 + 1 + 3; a change of
    // the format needs a change of the count.
    fprintf(vf.detail, "%s%3d %11g %12g %3d", std::string(32, '\b').c_str(), vf.npoles,
            vf.bestssq, x * vf.delay, vf.iter);
    // The line has no newline, so a buffered stream would not show it without the flush.
    fflush(vf.detail);
}

// "N poles: rms relative error X, largest Y at F Hz" of the latest model.
void print_error(const std::string &lead, int n)
{
    const VfitError e = vfit_model_error();
    fprintf(vf.log, "vfit: %s%d poles: rms relative error %.3g, largest %.3g at %.6g Hz\n",
            lead.c_str(), n, e.rms, e.max, e.fmax);
}

}  // namespace

// Must run before the other steps, and before any other field of vf is set, since it replaces the
// whole record. maxpoles is the largest count the run will reach: the arrays are sized for it
// here, so that the count can grow later without new allocation.
void vfit_setup(const VfitData &data, int maxpoles)
{
    const int nd = static_cast<int>(data.f.size());
    KES_CHECK(data.F.size() == data.f.size() && data.w.size() == data.f.size());
    KES_CHECK(maxpoles >= 1 && maxpoles <= VFIT_MAXPOLES);
    if (nd == 0)
        gerror("vfit: the data file holds no data points");
    for (int k = 0; k < nd; k++) {
        if (!std::isfinite(data.f[k]) || !std::isfinite(data.F[k].real()) ||
            !std::isfinite(data.F[k].imag()) || !std::isfinite(data.w[k]))
            gerror1("vfit: the data point at f=%g is not a finite number", data.f[k]);
        // Zero is refused as well as negative values: the logarithmic starting poles take log(f),
        // and the delay estimate divides by the largest frequency.
        if (data.f[k] <= 0)
            gerror("f <= 0 not allowed in vfit");
        // The square root of the weight is taken below.
        if (data.w[k] < 0)
            gerror1("vfit: the data point at f=%g has a negative weight", data.f[k]);
    }

    // The two streams are set before this call, so they are carried over the reset.
    FILE *log = vf.log, *detail = vf.detail;
    vf = Vf();
    vf.log = log;
    vf.detail = detail;
    vf.nd = nd;
    // Borrowed pointers, not copies. Only y is a copy, because vfit_iter rewrites it with a delay
    // taken out.
    vf.f = data.f.data();
    vf.F = data.F.data();
    vf.w = data.w.data();
    vf.y.assign(data.F.begin(), data.F.end());
    vf.c.assign(maxpoles, 0.0);
    vf.sqw.resize(nd);
    for (int k = 0; k < nd; k++)
        vf.sqw[k] = std::sqrt(data.w[k]);

    // Two rows per data point and one more: 100 points and at most 10 poles give 201 rows of 23
    // columns. The casts come before the products so that large data sets do not overflow int.
    const std::size_t rows = 2 * static_cast<std::size_t>(nd) + 1;
    const std::size_t cols = 2 * static_cast<std::size_t>(maxpoles) + 3;
    vf.a.resize(rows * cols);
    vf.a2.resize(rows * cols);
    vf.b.resize(rows);
    vf.b2.resize(rows);
    vf.x.resize(cols);
    vf.eigwork.resize(36 * static_cast<std::size_t>(maxpoles) +
                      static_cast<std::size_t>(maxpoles) * maxpoles);
    vf.eigmat.resize(static_cast<std::size_t>(maxpoles) * maxpoles);
    vf.rss_without.resize(maxpoles);
}

// Fills phi[0 .. npoles-1] with the terms that the coefficients multiply. For a pair, u and v are
// the terms of the two conjugate poles, and real coefficients c1, c2 give c1 (u + v) + c2 i (u -
// v) = (c1 + i c2) u + (c1 - i c2) v. The residues are thus conjugate while the unknowns stay
// real.
void vfit_basis(cplx s, cplx *phi)
{
    const cplx i(0, 1);
    for (int j = 0; j < vf.npoles; j++) {
        switch (vf.cindex[j]) {
        case 0:
            phi[j] = 1.0 / (s - vf.p[j]);
            break;
        case 1: {
            // Code 1 must be followed directly by its partner with code 2. The j++ below steps
            // over that partner, so a 2 met by the switch itself has lost its first half and is
            // fatal.
            if (j + 1 >= vf.npoles || vf.cindex[j + 1] != 2)
                gerror("cindex");
            const cplx u = 1.0 / (s - vf.p[j]);
            const cplx v = 1.0 / (s - std::conj(vf.p[j]));
            phi[j] = u + v;
            phi[j + 1] = i * u - i * v;
            j++;
            break;
        }
        default:
            gerror("cindex");
        }
    }
}

// Modes 1 to 4 spread the poles evenly: real linear, pairs linear, real logarithmic, pairs
// logarithmic. Modes 5 to 8 draw them at random: 5 real linear, 6 pairs linear, 7 and 8 pairs
// logarithmic. The logarithmic modes need fmin > 0.
void vfit_initial_poles(double fmin, double fmax, int mode)
{
    if (mode < 1 || mode > 8)
        gerror("mode");
    const int n = vf.npoles;
    KES_CHECK(n >= 0 && n <= VFIT_MAXPOLES);
    const bool pairs = mode == 2 || mode == 4 || mode >= 6;
    const bool logarithmic = mode == 3 || mode == 4 || mode >= 7;
    const bool random = mode >= 5;
    const double a = logarithmic ? std::log(fmin) : fmin;
    const double b = logarithmic ? std::log(fmax) : fmax;

    // Frequency of item j of k.
    auto place = [&](int j, int k) {
        double v;
        if (random)
            v = a + frand() * (b - a);
        else
            v = k == 1 ? a : a + j * (b - a) / (k - 1);
        return logarithmic ? std::exp(v) : v;
    };

    int idx = 0;
    if (pairs) {
        const int k = n / 2;
        for (int j = 0; j < k; j++) {
            const double w = kTwoPi * place(j, k);
            // Lightly damped and stable: at 100 Hz w is 628.3 and the pair is -6.283 -+ 628.3i.
            // The member with the negative imaginary part comes first here, an order that qdist
            // refuses, so starting poles must not be passed to it.
            vf.p[idx] = cplx(-0.01 * w, -w);
            vf.cindex[idx++] = 1;
            vf.p[idx] = cplx(-0.01 * w, w);
            vf.cindex[idx++] = 2;
        }
        if (n % 2) {
            vf.p[idx] = cplx(-kTwoPi * place(0, 1), 0);
            vf.cindex[idx++] = 0;
        }
    } else {
        for (int j = 0; j < n; j++) {
            vf.p[idx] = cplx(-kTwoPi * place(j, n), 0);
            vf.cindex[idx++] = 0;
        }
    }
}

// Compares both ways, since one direction can miss a pole. For real poles {-100, -200} against
// {-101}, the way back gives only 1/101, but -200 lies 99 from its nearest, so the result is
// 0.495. Entries with code 2 are skipped as the mirror image of their partner. An empty set
// against a non-empty one gives infinity, two empty sets give 0.
double qdist(const cplx *p1, const int *c1, int n1, const cplx *p2, const int *c2, int n2)
{
    for (int i = 0; i < n1; i++)
        if (c1[i] != 2 && p1[i].imag() < 0)
            gerror("__imag__ p1[i] >= 0");
    for (int i = 0; i < n2; i++)
        if (c2[i] != 2 && p2[i].imag() < 0)
            gerror("__imag__ p2[i] >= 0");

    // Largest relative distance from a pole of `from` to its nearest pole
    // of `to`.
    auto one_way = [](const cplx *from, const int *cf, int nf, const cplx *to, const int *ct,
                      int nt) {
        double worst = 0;
        for (int i = 0; i < nf; i++) {
            if (cf[i] == 2)
                continue;
            double nearest = HUGE_VAL;
            for (int j = 0; j < nt; j++)
                if (ct[j] != 2)
                    nearest = std::min(nearest, std::abs(from[i] - to[j]));
            const double mag = std::abs(from[i]);
            // A pole at the origin has no magnitude to divide by, so its absolute distance is
            // used.
            worst = std::max(worst, mag > 0 ? nearest / mag : nearest);
        }
        return worst;
    };
    return std::max(one_way(p1, c1, n1, p2, c2, n2), one_way(p2, c2, n2, p1, c1, n1));
}

// Multiplying by exp(+2 pi i f delay) takes a delay of x * vf.delay out of the data; x = 0 fits
// the data as they are. On return the record holds the best poles met and the coefficients that
// belong to them.
double vfit_iter(double x)
{
    vf.fit_delay = x * vf.delay;
    for (int k = 0; k < vf.nd; k++)
        vf.y[k] = vf.F[k] * std::polar(1.0, kTwoPi * vf.f[k] * vf.fit_delay);

    const int n = vf.npoles;
    cplx prev[VFIT_MAXPOLES], best_p[VFIT_MAXPOLES];
    int prev_c[VFIT_MAXPOLES], best_c[VFIT_MAXPOLES];
    // Start from the incoming poles, so that there is a valid set to restore even if no pass gives
    // a sum below the start value, as with a sum that is not a number.
    std::copy(vf.p, vf.p + n, best_p);
    std::copy(vf.cindex, vf.cindex + n, best_c);

    double best = 9e99;
    vf.iter = 0;
    while (vf.iter < VFIT_MAXITER) {
        vfit_newpoles();
        const double r = vfit_residuals(0);
        // The first pass has no relocated set to compare with, so prev is not read and 1 is used
        // as the distance.
        const double d = vf.iter > 0 ? qdist(vf.p, vf.cindex, n, prev, prev_c, n) : 1;
        std::copy(vf.p, vf.p + n, prev);
        std::copy(vf.cindex, vf.cindex + n, prev_c);
        vf.iter++;
        // A relocation can also raise the sum, so the best set is kept apart from the latest one.
        // This comes before the settled test so that the last pass counts too.
        if (r < best) {
            std::copy(vf.p, vf.p + n, best_p);
            std::copy(vf.cindex, vf.cindex + n, best_c);
            progress(x);
            best = r;
        }
        if (d < VFIT_SETTLED)
            break;
    }
    progress(x);
    if (vf.detail)
        fprintf(vf.detail, "\n");
    std::copy(best_p, best_p + n, vf.p);
    std::copy(best_c, best_c + n, vf.cindex);
    // The residues of the best poles, so that vf.c, vf.d and vf.e are the
    // model of the returned sum.
    const double r = vfit_residuals(vf.final);
    return vf.final ? r : std::min(r, best);
}

void vfit(const VfitData &data, const VfitRequest &request)
{
    // Out-of-range requests are raised, not refused: nmin 0 with nmax 0 becomes one pole.
    const int nmin = std::max(1, request.nmin);
    const int nmax = std::max(nmin, request.nmax);
    if (nmax > VFIT_MAXNPOLES)
        gerror1("vfit: at most %d poles can be fitted, %d were asked for", VFIT_MAXNPOLES, nmax);
    vfit_setup(data, nmax);
    if (vf.nd < nmin + 1)
        gerror1("vfit: %d data points are too few for %d poles (at least %d are needed)", vf.nd,
                nmin, nmin + 1);
    // Set only now because vfit_setup clears the record.
    vf.refiner = request.refiner;
    check_output_file(request.outfile);

    // The data scan: range, and a delay estimate from the phase of the last
    // point with every wrap of the phase on the way added back.
    vf.fmin = HUGE_VAL;
    // fworst serves as the running maximum during the scan. Its value is copied to fmax below
    // because the field is later read as the place for the next pair.
    vf.fworst = -HUGE_VAL;
    int jumps = 0;
    double last_phase = 0;
    for (int k = 0; k < vf.nd; k++) {
        vf.fmin = std::min(vf.fmin, vf.f[k]);
        vf.fworst = std::max(vf.fworst, vf.f[k]);
        const double phase = std::arg(vf.F[k]);
        // A falling phase that passes -pi reappears near +pi. From -3.0 to 3.0 the rise is 6.0 >
        // pi, so one wrap is counted and phi becomes 3.0 - 6.283 = -3.283. This relies on the
        // points being in order of rising frequency.
        if (phase - last_phase > M_PI)
            jumps++;
        last_phase = phase;
    }
    const double fmax = vf.fworst;
    const double phi = last_phase - kTwoPi * jumps;
    vf.delay = 3 * phi / (-kTwoPi * fmax);
    fprintf(vf.log, "vfit: %d data points from %g to %g Hz, %d to %d poles\n", vf.nd, vf.fmin,
            fmax, nmin, nmax);
    if (vf.detail)
        fprintf(vf.detail, "vfit: %d jumps max phase=%g degrees max delay=%g sec\n", jumps,
                phi * 360 / kTwoPi, vf.delay);

    // Starting poles: pairs spread logarithmically over the band (and a
    // real pole at its low end for an odd count), so that the same data
    // give the same result; random ones only on request.
    vf.bestssq = 9e99;
    vf.npoles = nmin;
    vfit_initial_poles(vf.fmin, fmax, request.random_start ? 7 : 4);

    int last = nmin;
    // Each round adds a pair, so the count keeps the parity of nmin: 3 to 8 poles tries 3, 5 and
    // 7.
    for (int n = nmin; n <= nmax; n += 2) {
        // This cannot happen in the first round, because nmin was checked above; last is therefore
        // a count that has been fitted.
        if (vf.nd < n + 1) {
            message1("vfit: %d data points are too few for %d poles: the fit ends at %d poles",
                     vf.nd, n, last);
            break;
        }
        vf.npoles = n;
        vf.final = 0;
        vfit_iter(0);
        print_error("", n);
        last = n;
        if (n + 2 <= nmax) {
            // The next count starts from these poles and a new pair where the
            // fit is worst.
            if (vf.detail)
                fprintf(vf.detail, "%d poles: adding complex pole at %g Hz\n", n, vf.fworst);
            const double w0 = kTwoPi * vf.fworst;
            // Written beyond the current npoles, which grows only at the start of the next round.
            // If that round ends for lack of data, the extra pair is simply not used.
            vf.p[n] = cplx(-0.01 * w0, -w0);
            vf.cindex[n] = 1;
            vf.p[n + 1] = cplx(-0.01 * w0, w0);
            vf.cindex[n + 1] = 2;
        }
    }

    vf.npoles = last;
    // Fits the last count once more with the final flag, which vfit_iter hands to vfit_residuals
    // and which makes it return that call's sum.
    vf.final = 1;
    vfit_iter(0);
    // Done before the output is opened, so a failure here ends the run with no result written.
    if (!vfit_zeroes(vf.c.data(), vf.d, vf.e))
        gerror1("vfit: no result written: the zeros of the model of %d poles were not found",
                last);

    OutputFile out(request.outfile);
    vfit_write_file(request, out.get());
    out.commit();
    print_error("the model written to '" + request.outfile + "' has ", last);
}
