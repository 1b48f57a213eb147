#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <random>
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
// 1e-13; 1e-6 leaves room for the conditioning of the roots of the
// numerator.
constexpr double kRootTol = 1e-6;
// The written file against the fitted model at the data frequencies: the
// file holds every number to 17 digits and roots refined to 20, so what is
// left is the rounding of the model's own partial fractions.
constexpr double kFileTol = 1e-9;

// Two complex pole pairs and a real zero.
const Known kTwoPairs{2, {{1000, 2}, {10000, 5}}, {{3000, 0}}};
// Three pole pairs, a complex zero pair and a right-half-plane real zero.
const Known kThreePairs{0.5, {{800, 1.5}, {4000, 8}, {30000, 0.8}}, {{5000, 3}, {20000, 0, true}}};
// The same behind a pure delay of 2 us.
const Known kDelayed{0.5, {{800, 1.5}, {4000, 8}, {30000, 0.8}}, {{5000, 3}, {20000, 0, true}},
                     2e-6};
// A band-pass of two staggered pairs around 3 kHz: s^2 / (D1(s) D2(s)),
// scaled to about 1 in the pass band.
const Known kBandPass{1.0 / (kTwoPi * 3000 / 10) / (kTwoPi * 3000 / 10),
                      {{2800, 10}, {3200, 10}},
                      {},
                      0,
                      2};
// An RF-style reflection from 1 to 10 GHz: four resonances, each beside a
// zero pair, two of those in the right half-plane, so that the phase turns
// like a measured S11.
const Known kReflection{0.9,
                        {{2e9, 20}, {3.5e9, 40}, {5e9, 25}, {7.2e9, 50}},
                        {{2.1e9, 30}, {3.4e9, 35, true}, {5.2e9, 30}, {7e9, 45, true}}};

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

// Every true root has a written one of the same kind within kRootTol in f
// (a right-half-plane one with its negative frequency) and q; the written
// roots that match none lie above the band (the numerator's high-frequency
// roots, or the poles and zeros that model a delay).
void expect_roots_found(const std::vector<Written> &written, const Known &fn, double fband)
{
    std::vector<bool> used(written.size(), false);
    auto match = [&](const Root &r, bool pole) {
        const double f = r.rhp ? -r.f : r.f;
        int best = -1;
        for (size_t i = 0; i < written.size(); i++) {
            if (used[i] || written[i].pole != pole || (written[i].q == 0) != (r.q == 0))
                continue;
            if (best < 0 || rel(written[i].f, f) < rel(written[best].f, f))
                best = static_cast<int>(i);
        }
        ASSERT_GE(best, 0) << (pole ? "pole " : "zero ") << f;
        used[best] = true;
        EXPECT_LT(rel(written[best].f, f), kRootTol) << f << " found at " << written[best].f;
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
            EXPECT_GT(std::fabs(written[i].f), fband) << "unexpected " << (written[i].pole ? "pole " : "zero ")
                                         << written[i].f;
        }
    }
}

// The summary the fit prints, captured while alive.
class LogCapture {
public:
    LogCapture() : saved_(vf.log), fp_(tmpfile()) { vf.log = fp_; }
    ~LogCapture()
    {
        vf.log = saved_;
        fclose(fp_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text() const
    {
        fflush(fp_);
        rewind(fp_);
        std::string t;
        int ch;
        while ((ch = fgetc(fp_)) != EOF)
            t += static_cast<char>(ch);
        return t;
    }

private:
    FILE *saved_;
    FILE *fp_;
};

// The number after `key` in `text`.
double number_after(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return NAN;
    return std::stod(text.substr(at + key.size()));
}

// The written file, read back through the program's reader, is the fitted
// model within kFileTol at every data frequency, and it meets the data as
// well as the model does; its comment lines name the data file and the
// pole count and give the error of the file against the data.
void expect_file_is_the_model(const VfitData &data, const std::string &text)
{
    const VfitError model = vfit_model_error();
    ASSERT_EQ(read_back(text), "");
    double to_model = 0, to_data = 0, sum = 0;
    for (size_t k = 0; k < data.f.size(); k++) {
        const cplx file = compute_one_root(data.f[k]);
        const cplx m = vfit_model_at(data.f[k]);
        to_model = std::max(to_model, std::abs(file - m) / std::abs(m));
        const double e = std::abs(file - data.F[k]) / std::abs(data.F[k]);
        to_data = std::max(to_data, e);
        sum += e * e;
    }
    EXPECT_LT(to_model, kFileTol);
    EXPECT_LE(to_data, model.max + 2 * kFileTol) << model.max;
    EXPECT_EQ(text.rfind("# vector fitting of the data file 'known.dat' (reim rel)\n# ", 0), 0u)
        << text;
    EXPECT_EQ(number_after(text, "\n# "), vf.npoles);
    // The header's figures, printed to 6 digits, are those of the file
    // itself wherever the model's error is well above the file's.
    if (model.max > 1e3 * kFileTol) {
        EXPECT_LT(rel(number_after(text, "rms relative error "),
                      std::sqrt(sum / data.f.size())), 1e-5);
        EXPECT_LT(rel(number_after(text, "largest "), to_data), 1e-5);
    }
    EXPECT_NE(text.find("\n# written 20"), std::string::npos);
}

// `fn` sampled with a complex relative error of `noise` rms per point from
// a fixed generator.
VfitData noisy(const Known &fn, double noise, int n)
{
    VfitData d = sample(fn, kF1, kF2, n);
    std::mt19937 gen(12345);
    std::normal_distribution<double> g(0, noise / std::sqrt(2.0));
    for (cplx &v : d.F)
        v *= cplx(1 + g(gen), g(gen));
    for (size_t k = 0; k < d.F.size(); k++)
        d.w[k] = 1 / std::norm(d.F[k]);
    return d;
}

struct FitCase {
    const char *name;
    const Known *fn;
    double f1, f2;
    int points, nmin, nmax;
    bool exact;  // data without noise: the true roots are found
};

TEST(VectorFit, TheWrittenFileIsTheFittedModelAndMeetsTheDataAsWell)
{
    const FitCase cases[] = {
        {"two pairs and a real zero", &kTwoPairs, kF1, kF2, 200, 2, 4, true},
        {"three pairs, a zero pair and a right-half-plane zero", &kThreePairs, kF1, kF2, 300, 2,
         6, true},
        {"the same behind a pure delay", &kDelayed, kF1, kF2, 400, 6, 10, false},
        {"a band-pass with two zeros at the origin", &kBandPass, kF1, kF2, 300, 2, 4, false},
        {"an RF-style reflection", &kReflection, 1e9, 1e10, 400, 2, 8, true},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QuietFit quiet;
        const VfitData data = sample(*c.fn, c.f1, c.f2, c.points);
        run_vfit(data, request(c.nmin, c.nmax));

        const std::string text = read_file("known_vfit.kes");
        if (c.exact) {
            expect_roots_found(written_roots(text), *c.fn, c.f2);
            EXPECT_LT(rel(written_value(text, "factor", 0), c.fn->k), kRootTol);
            EXPECT_LT(vfit_model_error().max, 1e-6);
        }
        EXPECT_NE(text.find("\nfit known.dat reim rel\nrewrite samebetter\n"), std::string::npos)
            << text;
        // The fit finds no delay of its own in these data: the file has
        // none, the poles and zeros above the band stand for it.
        EXPECT_EQ(written_value(text, "delay", 0), 0);
        expect_file_is_the_model(data, text);
    }
}

TEST(VectorFit, DataWithNoiseGiveAModelAtTheNoiseLevelAndTheFileIsThatModel)
{
    ScratchDir dir;
    QuietFit quiet;
    // 0.1 % rms relative noise on the three pairs with the right-half-plane
    // zero.
    const VfitData data = noisy(kThreePairs, 1e-3, 300);
    run_vfit(data, request(6, 6));
    const VfitError e = vfit_model_error();
    // Six poles fit the noise no better than its own size: the rms error
    // is the noise less the share the 14 real unknowns absorb of 600.
    EXPECT_GT(e.rms, 0.9e-3);
    EXPECT_LT(e.rms, 1.1e-3);
    expect_file_is_the_model(data, read_file("known_vfit.kes"));
    // The zero in the right half-plane stays there.
    int rhp = 0;
    for (const Written &w : written_roots(read_file("known_vfit.kes")))
        rhp += !w.pole && w.q == 0 && w.f < 0 && rel(w.f, -20000) < 0.05;
    EXPECT_EQ(rhp, 1);
}

TEST(VectorFit, WithoutTheRefinerTheBoxIsShownAndTheRootsOfRpolyServe)
{
    ScratchDir dir;
    QuietFit quiet;
    const std::string missing = dir.path() + "/no such dir/unisolve";
    const VfitData data = sample(kTwoPairs, kF1, kF2, 200);
    const std::string err = run_vfit(data, request(4, 4, "'" + missing + "'"));
    EXPECT_NE(err.find("*                     P R O B L E M                        *"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("*  '" + missing + "'\n"), std::string::npos) << err;
    const std::string text = read_file("known_vfit.kes");
    expect_roots_found(written_roots(text), kTwoPairs, kF2);
    EXPECT_NE(text.find("rewrite samebetter\n"), std::string::npos);
}

TEST(VectorFit, TheSummaryHasALinePerPoleCountAndTheDetailsOnlyOnRequest)
{
    ScratchDir dir;
    QuietFit quiet;
    std::string summary;
    {
        LogCapture log;
        run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(1, 5));
        summary = log.text();
    }
    std::vector<std::string> lines = lines_of(summary);
    ASSERT_EQ(lines.size(), 5u) << summary;
    EXPECT_EQ(lines[0], "vfit: 200 data points from 100 to 100000 Hz, 1 to 5 poles");
    std::vector<double> rms;
    for (int i = 1; i <= 3; i++) {
        const std::string lead = "vfit: " + std::to_string(2 * i - 1) + " poles: rms relative error ";
        EXPECT_EQ(lines[i].rfind(lead, 0), 0u) << lines[i];
        rms.push_back(number_after(lines[i], lead));
    }
    // Four poles describe the data: one or three leave an error, five do not.
    EXPECT_GT(rms[0], 1e-3);
    EXPECT_GT(rms[1], 1e-3);
    EXPECT_LT(rms[2], 1e-9);
    EXPECT_EQ(lines[4].rfind("vfit: the model written to 'known_vfit.kes' has 5 poles: rms "
                             "relative error ", 0),
              0u)
        << lines[4];
    EXPECT_LT(number_after(lines[4], "error "), 1e-9);
    int poles = 0;
    for (const Written &w : written_roots(read_file("known_vfit.kes")))
        poles += w.pole ? (w.q > 0 ? 2 : 1) : 0;
    EXPECT_EQ(poles, 5);
    // No dumps of the error per count or of the data against the model.
    EXPECT_FALSE(std::filesystem::exists("degree0.dat"));
    EXPECT_FALSE(std::filesystem::exists("bestfit.dat"));

    // The details go where they are asked for.
    FILE *detail = tmpfile();
    vf.detail = detail;
    run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(4, 4));
    vf.detail = nullptr;
    EXPECT_GT(ftell(detail), 1000);
    fclose(detail);
}

TEST(VectorFit, TheSameDataGiveTheSameFileWhateverTheSeed)
{
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::string first;
    for (uint32_t seed : {1u, 99u}) {
        ScratchDir dir;
        QuietFit quiet;
        frandseed(seed);
        testing::internal::CaptureStderr();
        vfit(sample(kThreePairs, kF1, kF2, 300), request(2, 6));
        testing::internal::GetCapturedStderr();
        const std::string text = read_file("known_vfit.kes");
        if (first.empty())
            first = text;
        else
            EXPECT_EQ(text, first);
        EXPECT_NE(text.find("\n# written 2023-11-14 22:13:20 UTC\n"), std::string::npos) << text;
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST(VectorFit, OnePoleCountWhenTheLimitsAgree)
{
    ScratchDir dir;
    QuietFit quiet;
    LogCapture log;
    run_vfit(sample(kTwoPairs, kF1, kF2, 200), request(2, 2));
    EXPECT_EQ(lines_of(log.text()).size(), 3u) << log.text();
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
    LogCapture log;
    run_vfit(sample(kTwoPairs, kF1, kF2, 4), request(1, 9));
    EXPECT_EQ(warnings.text(),
              "#** vfit: 4 data points are too few for 5 poles: the fit ends at 3 poles\n");
    EXPECT_NE(log.text().find("\nvfit: 3 poles: rms"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("\nvfit: 5 poles"), std::string::npos) << log.text();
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
