#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "common/random.h"
#include "root/root_response.h"
#include "root/vector_fit.h"
#include "vfit_support.h"

namespace {

using namespace vfit_support;

// The data of every fit run: 100 Hz to 100 kHz.
constexpr double kF1 = 100, kF2 = 1e5;

// Poles and zeros found from exact data agree with the true ones to about
// 1e-13; the written file keeps 15 digits.  1e-6 leaves room for the
// conditioning of the roots of the numerator.
constexpr double kRootTol = 1e-6;
// The written file against the data, over the whole band.
constexpr double kResponseTol = 1e-6;

// Two complex pole pairs and a real zero.
const Known kTwoPairs{2, {{1000, 2}, {10000, 5}}, {{3000, 0}}};
// Three pole pairs, a complex zero pair and a right-half-plane real zero.
const Known kThreePairs{0.5, {{800, 1.5}, {4000, 8}, {30000, 0.8}}, {{5000, 3}, {20000, 0, true}}};
// The same behind a pure delay of 2 us.
const Known kDelayed{0.5, {{800, 1.5}, {4000, 8}, {30000, 0.8}}, {{5000, 3}, {20000, 0, true}},
                     2e-6};

VfitRequest request(int nmin, int nmax, const std::string &refiner = shipped_refiner())
{
    VfitRequest r;
    r.nmin = nmin;
    r.nmax = nmax;
    r.outfile = "known_vfit.kes";
    r.datafile = "known.dat";
    r.filetype = 1;
    r.fileweight = 2;
    r.refiner = refiner;
    return r;
}

// Runs vfit with the run's generator seeded; returns the error stream.
std::string run_vfit(const VfitData &data, const VfitRequest &rq)
{
    frandseed(2024);
    testing::internal::CaptureStderr();
    try {
        vfit(data, rq);
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    return testing::internal::GetCapturedStderr();
}

// The allpass sections the fit reported, at s.
cplx allpass_of_result(cplx s)
{
    cplx a = 1;
    for (const VfitItem &it : vf.res) {
        if (it.type != VF_ALLPASS)
            continue;
        const double w = kTwoPi * it.f;
        if (it.kind == 1)
            a *= (1.0 - s / w) / (1.0 + s / w);
        else
            a *= (1.0 - s / (w * it.q) + s * s / (w * w)) /
                 (1.0 + s / (w * it.q) + s * s / (w * w));
    }
    return a;
}

// Every true root has a written one of the same kind within kRootTol in f
// and q; the written roots that match none lie above the band (the
// numerator's high-frequency roots, or the poles and zeros that model a
// delay).
void expect_roots_found(const std::vector<Written> &written, const Known &fn)
{
    std::vector<bool> used(written.size(), false);
    auto match = [&](const Root &r, bool pole) {
        int best = -1;
        for (size_t i = 0; i < written.size(); i++) {
            if (used[i] || written[i].pole != pole || (written[i].q == 0) != (r.q == 0))
                continue;
            if (best < 0 || rel(written[i].f, r.f) < rel(written[best].f, r.f))
                best = static_cast<int>(i);
        }
        ASSERT_GE(best, 0) << (pole ? "pole " : "zero ") << r.f;
        used[best] = true;
        EXPECT_LT(rel(written[best].f, r.f), kRootTol) << r.f << " found at " << written[best].f;
        if (r.q != 0) {
            EXPECT_LT(rel(written[best].q, r.q), kRootTol) << r.f << " Q " << written[best].q;
        }
    };
    for (const Root &p : fn.poles)
        match(p, true);
    for (const Root &z : fn.zeros)
        match(z, false);
    for (size_t i = 0; i < written.size(); i++) {
        if (!used[i]) {
            EXPECT_GT(written[i].f, kF2) << "unexpected " << (written[i].pole ? "pole " : "zero ")
                                         << written[i].f;
        }
    }
}

// The delay of the least-squares line through the unwrapped phase (rad)
// against frequency (Hz) at the data frequencies.
template <class Phase>
double line_delay(const VfitData &d, Phase phase)
{
    const int n = static_cast<int>(d.f.size());
    std::vector<double> ph(n);
    double mx = 0, my = 0;
    for (int k = 0; k < n; k++) {
        ph[k] = phase(d.f[k]);
        if (k > 0)
            ph[k] = ph[k - 1] + std::remainder(ph[k] - ph[k - 1], kTwoPi);
        mx += d.f[k] / n;
        my += ph[k] / n;
    }
    double sxy = 0, sxx = 0;
    for (int k = 0; k < n; k++) {
        sxy += (d.f[k] - mx) * (ph[k] - my);
        sxx += (d.f[k] - mx) * (d.f[k] - mx);
    }
    return -(sxy / sxx) / kTwoPi;
}

struct FitCase {
    const char *name;
    const Known *fn;
    int points, nmin, nmax;
};

TEST(VectorFit, FindsThePolesAndZerosOfKnownFunctions)
{
    const FitCase cases[] = {
        {"two pairs and a real zero", &kTwoPairs, 200, 2, 4},
        {"three pairs, a zero pair and a right-half-plane zero", &kThreePairs, 300, 2, 6},
        {"the same behind a pure delay", &kDelayed, 400, 6, 10},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QuietFit quiet;
        const VfitData data = sample(*c.fn, kF1, kF2, c.points);
        const std::string err = run_vfit(data, request(c.nmin, c.nmax));
        EXPECT_NE(err.find("done,"), std::string::npos) << err;

        const std::string text = read_file("known_vfit.kes");
        expect_roots_found(written_roots(text), *c.fn);
        EXPECT_LT(rel(written_value(text, "factor", 0), c.fn->k), kRootTol);
        EXPECT_NE(text.find("\nfit known.dat reim rel\nrewrite samebetter\n"), std::string::npos)
            << text;

        bool rhp = false;
        for (const Root &z : c.fn->zeros)
            rhp = rhp || z.rhp;
        // The mirror image of a right-half-plane zero is written, and the
        // allpass section that makes up the difference becomes the delay of
        // the straight line through its phase.
        const double delay = written_value(text, "delay", 0);
        const double expected = line_delay(
            data, [](double f) { return std::arg(allpass_of_result(cplx(0, kTwoPi * f))); });
        if (expected > 0) {
            EXPECT_LT(rel(delay, expected), 1e-9) << delay << " " << expected;
        } else {
            EXPECT_EQ(delay, 0);
        }
        if (rhp) {
            EXPECT_GT(delay, 0);
            if (c.fn->delay == 0) {
                // The true zero at 20 kHz gives nearly all of it; zeros of the
                // numerator far above the band add about 1e-9 s.
                const double known = line_delay(data, [](double f) {
                    return -2 * std::atan(f / 20000);
                });
                EXPECT_LT(rel(delay, known), 1e-3) << delay << " " << known;
            }
        }

        // Read back as an input file, the result is the fitted function once
        // its allpass sections replace the written delay.
        ASSERT_EQ(read_back(text), "");
        double worst = 0, worst_plain = 0;
        for (int k = 0; k <= 1000; k++) {
            const double f = kF1 * std::pow(kF2 / kF1, k / 1000.0);
            const cplx s(0, kTwoPi * f);
            const cplx want = c.fn->at(f);
            const cplx file = compute_one_root(f);
            worst = std::max(worst,
                             std::abs(file * allpass_of_result(s) * std::exp(s * delay) - want) /
                                 std::abs(want));
            worst_plain = std::max(worst_plain, std::abs(file - want) / std::abs(want));
        }
        EXPECT_LT(worst, kResponseTol);
        if (!rhp) {
            EXPECT_LT(worst_plain, kResponseTol);
        }
    }
}

TEST(VectorFit, WithoutTheRefinerTheBoxIsShownAndTheRootsOfRpolyServe)
{
    ScratchDir dir;
    QuietFit quiet;
    const std::string missing = dir.path() + "/no such dir/unisolve";
    const std::string err =
        run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(4, 4, "'" + missing + "'"));
    EXPECT_NE(err.find("*                     P R O B L E M                        *"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("*  '" + missing + "'\n"), std::string::npos) << err;
    const std::string text = read_file("known_vfit.kes");
    expect_roots_found(written_roots(text), kTwoPairs);
    EXPECT_NE(text.find("rewrite samebetter\n"), std::string::npos);
}

TEST(VectorFit, TheDegreeFileHasALinePerPoleCount)
{
    ScratchDir dir;
    QuietFit quiet;
    run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(1, 5));
    std::istringstream in(read_file("degree0.dat"));
    std::vector<int> counts;
    std::vector<double> ssq;
    int n;
    double r, ratio;
    while (in >> n >> r >> ratio) {
        counts.push_back(n);
        ssq.push_back(r);
        EXPECT_GE(ratio, 1);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 3, 5}));
    ASSERT_EQ(ssq.size(), 3u);
    // Four poles describe the data: one or three leave an error, five do not.
    EXPECT_GT(ssq[0], 1e-6);
    EXPECT_GT(ssq[1], 1e-6);
    EXPECT_LT(ssq[2], 1e-20);

    // The result is the fit with five poles.
    int poles = 0;
    for (const Written &w : written_roots(read_file("known_vfit.kes")))
        poles += w.pole ? (w.q > 0 ? 2 : 1) : 0;
    EXPECT_EQ(poles, 5);
}

TEST(VectorFit, OnePoleCountWhenTheLimitsAgree)
{
    ScratchDir dir;
    QuietFit quiet;
    run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(2, 2));
    EXPECT_EQ(words_of(read_file("degree0.dat"))[0], "2");
    EXPECT_EQ(words_of(read_file("degree0.dat")).size(), 3u);
    int poles = 0;
    for (const Written &w : written_roots(read_file("known_vfit.kes")))
        poles += w.pole ? (w.q > 0 ? 2 : 1) : 0;
    EXPECT_EQ(poles, 2);
}

TEST(VectorFit, DataErrorsAreRefusedBeforeAnyFileIsWritten)
{
    struct Case {
        const char *name;
        void (*change)(VfitData &, VfitRequest &);
        const char *error;
    } cases[] = {
        {"data from 0 Hz", [](VfitData &d, VfitRequest &) { d.f[0] = 0; },
         "f <= 0 not allowed in vfit"},
        {"no data", [](VfitData &d, VfitRequest &) { d = VfitData(); },
         "vfit: the data file holds no data points"},
        {"too few points for the first count",
         [](VfitData &d, VfitRequest &r) {
             d.f.resize(3);
             d.F.resize(3);
             d.w.resize(3);
             r.nmin = 3;
         },
         "vfit: 3 data points are too few for 3 poles (at least 4 are needed)"},
        {"a value that is not a number",
         [](VfitData &d, VfitRequest &) { d.F[0] = cplx(NAN, 0); },
         "vfit: the data point at f=100 is not a finite number"},
        {"more poles than the limit", [](VfitData &, VfitRequest &r) { r.nmax = 99; },
         "vfit: at most 98 poles can be fitted, 99 were asked for"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QuietFit quiet;
        VfitData data = sample(kTwoPairs, kF1, kF2, 200);
        VfitRequest rq = request(1, 5);
        c.change(data, rq);
        EXPECT_EQ(fatal_text([&] { run_vfit(data, rq); }), c.error);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(VectorFit, FewerPointsThanUnknownsEndTheCounts)
{
    ScratchDir dir;
    QuietFit quiet;
    WarningCapture warnings;
    run_vfit(sample(kTwoPairs, kF1, kF2, 4), request(1, 9));
    EXPECT_EQ(warnings.text(),
              "#** vfit: 4 data points are too few for 5 poles: the fit ends at 3 poles\n");
    std::istringstream in(read_file("degree0.dat"));
    std::vector<int> counts;
    int n;
    double r, ratio;
    while (in >> n >> r >> ratio)
        counts.push_back(n);
    EXPECT_EQ(counts, (std::vector<int>{1, 3}));
    EXPECT_NE(read_file("known_vfit.kes").find("rewrite samebetter"), std::string::npos);
}

TEST(VectorFitInitialPoles, EveryMode)
{
    VfitData d = sample(kTwoPairs, kF1, kF2, 10);
    vfit_setup(d, 10);
    struct Case {
        int mode, n;
        std::vector<double> f;  // Hz of the items in order; a pair counts once
        std::vector<int> cindex;
    } regular[] = {
        {1, 3, {10, 20, 30}, {0, 0, 0}},
        {2, 5, {10, 30, 10}, {1, 2, 1, 2, 0}},
        {3, 3, {10, std::sqrt(300.0), 30}, {0, 0, 0}},
        {4, 4, {10, 30}, {1, 2, 1, 2}},
        {2, 1, {10}, {0}},
    };
    for (const Case &c : regular) {
        SCOPED_TRACE(c.mode);
        vf.npoles = c.n;
        vfit_initial_poles(10, 30, c.mode);
        size_t item = 0;
        for (int j = 0; j < c.n; j++) {
            EXPECT_EQ(vf.cindex[j], c.cindex[j]) << j;
            const double w = kTwoPi * c.f[item];
            if (c.cindex[j] == 0) {
                EXPECT_NEAR(vf.p[j].real(), -w, 1e-9 * w);
                EXPECT_EQ(vf.p[j].imag(), 0);
                item++;
            } else {
                EXPECT_NEAR(vf.p[j].real(), -0.01 * w, 1e-9 * w);
                EXPECT_NEAR(vf.p[j].imag(), c.cindex[j] == 1 ? -w : w, 1e-9 * w);
                item += c.cindex[j] == 2;
            }
        }
    }

    // Random placement: inside the range, the same with the same seed,
    // spread over it (linear) or over its logarithm.
    for (int mode : {5, 6, 7, 8}) {
        SCOPED_TRACE(mode);
        vf.npoles = 40;
        frandseed(7);
        vfit_initial_poles(10, 1e5, mode);
        std::vector<cplx> first(vf.p, vf.p + 40);
        frandseed(7);
        vfit_initial_poles(10, 1e5, mode);
        int below_geometric_mean = 0;
        for (int j = 0; j < 40; j++) {
            EXPECT_EQ(vf.p[j], first[j]);
            const double f = (mode == 5 ? -vf.p[j].real() : std::fabs(vf.p[j].imag())) / kTwoPi;
            EXPECT_GE(f, 10 * (1 - 1e-12));
            EXPECT_LT(f, 1e5);
            below_geometric_mean += f < 1000;
        }
        // Under 1 kHz: a tenth of a linear spread, half a logarithmic one.
        if (mode >= 7) {
            EXPECT_GE(below_geometric_mean, 8);
        } else {
            EXPECT_LE(below_geometric_mean, 6);
        }
    }
    vf.npoles = 2;
    EXPECT_EQ(fatal_text([] { vfit_initial_poles(10, 30, 0); }), "mode");
}

TEST(VectorFitQdist, LargestRelativeDistanceBothWays)
{
    const cplx a[] = {{-1, 2}, {-1, -2}, {-3, 0}};
    const int ca[] = {1, 2, 0};
    const cplx b[] = {{-1, 2.2}, {-1, -2.2}, {-3.3, 0}};
    const int cb[] = {1, 2, 0};
    // |0.2i|/|-1+2i| = 0.0894, 0.3/3 = 0.1, 0.2/|-1+2.2i| = 0.0828,
    // 0.3/3.3 = 0.0909.
    EXPECT_NEAR(qdist(a, ca, 3, b, cb, 3), 0.1, 1e-15);
    EXPECT_EQ(qdist(a, ca, 3, a, ca, 3), 0);
    const cplx lower[] = {{-1, -2}, {-1, 2}, {-3, 0}};
    EXPECT_EQ(fatal_text([&] { qdist(lower, ca, 3, b, cb, 3); }), "__imag__ p1[i] >= 0");
}

}  // namespace
