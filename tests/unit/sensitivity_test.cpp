// Sensitivities of circuits against derivatives computed here: closed forms
// of an RC low-pass, of an inverting stage's loop gain and of a divider's
// thermal noise, and central differences of an independent model of a
// Sallen-Key low-pass; the sort orders of every measure and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/sens_table.h"
#include "common/settings.h"
#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

const char *const kLibrary = "name = single\na0 = 100k\ngbw = 1.2345M\n"
                             "name = other\na0 = 200k\ngbw = 3M\n";

// What the table should hold for one entry, from the derivative D(f) and
// the nominal value F(f) at the sweep's frequencies.
struct Expected {
    double absrms = 0, absmax = 0, absfmax = 0, relrms = 0, relmax = 0, relfmax = 0, last = 0;
};

Expected expected(const std::vector<double> &freqs, const std::function<cd(double)> &d,
                  const std::function<cd(double)> &value)
{
    Expected e;
    double amax = -1, rmax = -1;
    for (double f : freqs) {
        const cd dv = d(f), r = dv / value(f);
        e.absrms += std::norm(dv);
        e.relrms += std::norm(r);
        if (std::norm(dv) > amax) {
            amax = std::norm(dv);
            e.absfmax = f;
        }
        if (std::norm(r) > rmax) {
            rmax = std::norm(r);
            e.relfmax = f;
        }
        e.last = dv.real();
    }
    const double n = static_cast<double>(freqs.size());
    e.absrms = std::sqrt(e.absrms / n);
    e.relrms = std::sqrt(e.relrms / n);
    e.absmax = std::sqrt(amax);
    e.relmax = std::sqrt(rmax);
    return e;
}

std::vector<double> log_freqs(double f1, double f2, int steps)
{
    std::vector<double> v;
    for (int i = 0; i <= steps; i++)
        v.push_back(std::exp(std::log(f1) + (std::log(f2) - std::log(f1)) * i / steps));
    return v;
}

const SensEntry *entry(const std::string &name)
{
    for (const SensEntry &e : sens_entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

// Each measure within `rel` of its expected value, or within `floor`.
void expect_entry(const std::string &name, const Expected &x, double rel, double floor = 0,
                  bool flat = false)
{
    SCOPED_TRACE(name);
    const SensEntry *e = entry(name);
    ASSERT_NE(e, nullptr);
    auto near = [&](double got, double want, const char *what) {
        EXPECT_NEAR(got, want, rel * std::fabs(want) + floor) << what;
    };
    near(e->absrms, x.absrms, "absrms");
    near(e->absmax, x.absmax, "absmax");
    near(e->relrms, x.relrms, "relrms");
    near(e->relmax, x.relmax, "relmax");
    near(e->last, x.last, "last");
    // Where the relative value is the same at every frequency its maximum
    // has no frequency of its own.
    if (x.absmax > floor && !flat) {
        EXPECT_NEAR(e->absfmax, x.absfmax, 1e-9 * x.absfmax);
        EXPECT_NEAR(e->relfmax, x.relfmax, 1e-9 * x.relfmax);
    }
}

std::vector<std::string> names()
{
    std::vector<std::string> v;
    for (const SensEntry &e : sens_entries())
        v.push_back(e.name);
    return v;
}

TEST(Sensitivity, RcLowPassAgainstClosedForm)
{
    // H = 1 / (1 + j x), x = 2 pi f R C: dH/dln R = dH/dln C = -j x / (1 +
    // j x)^2.  r9 hangs at the driven input and does not matter.
    const double r = 1e3, c = 100e-9;
    SweepOutcome s = sweep_text("r r1 1k in out\nc c1 100n out gnd\nr r9 5k in gnd\n"
                                "uinput in 0\nuoutput out:db:deg\nfreq log 100 100k 30\nsens rel\n");
    ASSERT_EQ(s.fatal, "");
    auto h = [&](double f) { return 1.0 / cd(1, 2 * kPi * f * r * c); };
    auto d = [&](double f) {
        const cd jx(0, 2 * kPi * f * r * c);
        return -jx / ((1.0 + jx) * (1.0 + jx));
    };
    const std::vector<double> freqs = log_freqs(100, 100e3, 30);
    expect_entry("r1", expected(freqs, d, h), 1e-6);
    expect_entry("c1", expected(freqs, d, h), 1e-6);
    const SensEntry *r9 = entry("r9");
    ASSERT_NE(r9, nullptr);
    EXPECT_EQ(r9->absrms, 0);
    EXPECT_EQ(r9->relrms, 0);
    // Sorted by rel: r9 last.
    EXPECT_EQ(names().back(), "r9");
    EXPECT_NE(s.table.find("#Sensitivity Analysis:\n#Name Abs_rms Abs_max at"), std::string::npos)
        << s.table;
}

// The Sallen-Key low-pass of unity gain: R1 from the input to a, R2 from a
// to p, C1 from a to the output, C2 from p to ground, a follower with
// A = a0 / (1 + j f a0/gbw) from p to the output.
struct SallenKey {
    double r1 = 10e3, r2 = 22e3, c1 = 10e-9, c2 = 2.2e-9, a0 = 1e5, gbw = 1.2345e6;

    cd operator()(double f) const
    {
        const cd jw(0, 2 * kPi * f);
        const cd a = a0 / cd(1, f * a0 / gbw);
        const cd k = a / (1.0 + a);
        // Node p: Va = Vp (1 + jw R2 C2); node a then gives Vp.
        const cd vp = (1 / r1) / ((1.0 + jw * r2 * c2) * (1 / r1 + 1 / r2 + jw * c1) - 1 / r2 -
                                  jw * c1 * k);
        return k * vp;
    }
};

TEST(Sensitivity, SallenKeyAgainstCentralDifferencesOfAnIndependentModel)
{
    const std::string input = "r r1 10k in a\nr r2 22k a p\nc c1 10n a out\nc c2 2.2n p gnd\n"
                              "op op1 single p out out\nuinput in 0\nuoutput out:db\n"
                              "freq log 100 100k 40\nsens allop ";
    const std::vector<double> freqs = log_freqs(100, 100e3, 40);
    const SallenKey nominal;
    // d/dln p of the model by central differences with a step of its own.
    auto derivative = [&](double SallenKey::*member) {
        return [=](double f) {
            const double h = 1e-5;
            SallenKey up = nominal, down = nominal;
            up.*member *= std::exp(h);
            down.*member *= std::exp(-h);
            return (up(f) - down(f)) / (2 * h);
        };
    };
    const std::map<std::string, double SallenKey::*> members = {
        {"r1", &SallenKey::r1}, {"r2", &SallenKey::r2},     {"c1", &SallenKey::c1},
        {"c2", &SallenKey::c2}, {"op1:a0", &SallenKey::a0}, {"op1:gbw", &SallenKey::gbw}};
    std::map<std::string, Expected> want;
    for (const auto &m : members)
        want[m.first] = expected(freqs, derivative(m.second), nominal);
    want["op1:delay"] = Expected();

    // Every measure sorts the same entries by its own value, largest first
    // (ties in list order).
    const char *words[] = {"abs", "absmax", "rel", "relmax", "real"};
    std::vector<std::vector<std::string>> orders;
    for (int measure = SENS_ABS; measure <= SENS_REAL; measure++) {
        SCOPED_TRACE(words[measure - 1]);
        SweepOutcome s = sweep_text(input + words[measure - 1] + "\n", kLibrary);
        ASSERT_EQ(s.fatal, "");
        ASSERT_EQ(sens_entries().size(), 7u);
        if (measure != SENS_REAL)
            for (const auto &w : want)
                expect_entry(w.first, w.second, 1e-6, 1e-9);
        std::vector<std::string> list = {"r1", "r2", "c1", "c2", "op1:a0", "op1:gbw", "op1:delay"};
        auto key = [&](const std::string &n) {
            const Expected &x = want[n];
            const double v[] = {x.absrms, x.absmax, x.relrms, x.relmax, std::fabs(x.last)};
            return v[measure - 1];
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const std::string &a, const std::string &b) { return key(a) > key(b); });
        EXPECT_EQ(names(), list);
        orders.push_back(list);
        if (measure == SENS_REAL) {
            EXPECT_NE(s.table.find("#Sensitivity Analysis at highest frequency 100 kHz:\n"),
                      std::string::npos)
                << s.table;
            EXPECT_EQ(s.table.find("Abs_rms"), std::string::npos);
        } else {
            const char *upper[] = {"ABS_RMS", "ABS_MAX", "REL_RMS", "REL_MAX"};
            EXPECT_NE(s.table.find(upper[measure - 1]), std::string::npos);
        }
    }
    // At the highest frequency the capacitors matter most, over the band
    // the resistors.
    EXPECT_NE(orders[0], orders[4]);
}

TEST(Sensitivity, LoopGainOfAnInvertingStage)
{
    // Output held at 1 V: V(m) = beta with beta = (R1 + Rs) / (R1 + Rs + R2)
    // through the source impedance Rs; T = -A beta.
    const double r1 = 1e3, r2 = 10e3, rs = 100, a0 = 1e5, gbw = 1.2345e6;
    SweepOutcome s = sweep_text("r r1 1k in m\nr r2 10k m out\nop op1 single gnd m out\n"
                                "uinput in 100\nopstab op1:re:im\nfreq log 10 1M 20\n"
                                "sens allop abs\n",
                                kLibrary);
    ASSERT_EQ(s.fatal, "");
    const std::vector<double> freqs = log_freqs(10, 1e6, 20);
    auto a = [&](double f) { return a0 / cd(1, f * a0 / gbw); };
    const double g = r1 + rs + r2;
    const double beta = (r1 + rs) / g;
    auto t = [&](double f) { return -a(f) * beta; };
    std::map<std::string, std::function<cd(double)>> d = {
        {"r1", [&](double f) { return -a(f) * r1 * r2 / (g * g); }},
        {"zin", [&](double f) { return -a(f) * rs * r2 / (g * g); }},
        {"r2", [&](double f) { return a(f) * (r1 + rs) * r2 / (g * g); }},
        {"op1:a0", [&](double f) { return t(f) / cd(1, f * a0 / gbw); }},
        {"op1:gbw", [&](double f) { return t(f) * cd(0, f * a0 / gbw) / cd(1, f * a0 / gbw); }},
    };
    for (const auto &x : d)
        expect_entry(x.first, expected(freqs, x.second, t), 1e-6, 0, true);
}

TEST(Sensitivity, ThermalNoiseOfADividerAtTheOutputAndReferredToTheInput)
{
    // The noise of r1 at a: sqrt(4kT R1) R2 / (R1 + R2), so R_r1 = 1/2 -
    // R1/(R1 + R2) and R_r2 = R1 / (R1 + R2) at every frequency; referred to
    // the input (H = R2 / (R1 + R2)) the derivatives grow by 1/H.
    const double r1 = 1e3, r2 = 3e3;
    double absrms[2] = {};
    for (int refer = 0; refer < 2; refer++) {
        SweepOutcome s = sweep_text(std::string("r r1 1k in a\nr r2 3k a gnd\nuinput in 0\n"
                                                "freq log 1 1k 3\n") +
                                    (refer ? "inputnoise" : "noise") + " a r1\nnoisy r1\nsens rel\n");
        ASSERT_EQ(s.fatal, "");
        const SensEntry *e1 = entry("r1"), *e2 = entry("r2"), *z = entry("zin");
        ASSERT_TRUE(e1 && e2 && z);
        EXPECT_NEAR(e1->relrms, std::fabs(0.5 - r1 / (r1 + r2)), 1e-7);
        EXPECT_NEAR(e2->relrms, r1 / (r1 + r2), 1e-7);
        EXPECT_NEAR(e2->relmax, r1 / (r1 + r2), 1e-7);
        EXPECT_EQ(z->absrms, 0);
        absrms[refer] = e2->absrms;
    }
    EXPECT_NEAR(absrms[1] / absrms[0], (r1 + r2) / r2, 1e-7);
}

TEST(Sensitivity, EntriesOfEveryKind)
{
    SweepOutcome s = sweep_text(
        "r r1 1k in a\nc c1 1n a gnd\nl l1 1m a b\nl l2 1m b gnd\nm k1 0.5 l1 l2\n"
        "tr t1 1 50 100p 0.1 1u 1M b gnd c gnd\nr r2 1k c out\nop op1 pzop gnd m out\nr r3 1k m out\n"
        "r r4 1k out gnd\nop op2 pzop gnd m2 m2\nr r5 1k m2 gnd\n"
        "uinput in\nfreq log 1k 10k 1\nuoutput out\nmaxinput\nsens allop sameop\n",
        "name = pzop\na0 = 100k\ngbw = 1M\npole = 10M\npole = 20M 2\nzero = 30M 0.7\n");
    // Two computed outputs (uoutput and maxinput) are refused.
    EXPECT_EQ(s.fatal, "only ONE computed output allowed for sensitivity calculations");

    s = sweep_text(
        "r r1 1k in a\nc c1 1n a gnd\nl l1 1m a b\nl l2 1m b gnd\nm k1 0.5 l1 l2\n"
        "tr t1 1 50 100p 0.1 1u 1M b gnd c gnd\nr r2 1k c out\nop op1 pzop gnd m out\nr r3 1k m out\n"
        "r r4 1k out gnd\nop op2 pzop gnd m2 m2\nr r5 1k m2 gnd\n"
        "uinput in\nfreq log 1k 10k 1\nmaxinput\nsens allop sameop\n",
        "name = pzop\na0 = 100k\ngbw = 1M\npole = 10M\npole = 20M 2\nzero = 30M 0.7\n");
    ASSERT_EQ(s.fatal, "");
    std::vector<std::string> got = names();
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {"r1", "r2", "r3", "r4", "r5", "c1", "l1", "l2", "k1",
                                     "t1:len", "t1:z0", "t1:c", "t1:r", "t1:g", "t1:fg"};
    for (const char *o : {"op1", "op2", "allop"})
        for (const char *f : {"a0", "gbw", "delay", "pole0:f", "pole1:f", "pole1:q", "zero0:f",
                              "zero0:q", "umax", "imax", "sr"})
            want.push_back(std::string(o) + ":" + f);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST(Sensitivity, Refusals)
{
    struct Case {
        const char *name;
        const char *input;
        const char *fatal;
    } cases[] = {
        {"two voltage outputs", "uoutput out\nuoutput m\nsens\n",
         "only ONE computed output allowed for sensitivity calculations"},
        {"a voltage output and zin", "uoutput out\nzin\nsens\n",
         "only ONE computed output allowed for sensitivity calculations"},
        {"a voltage output and opdiff", "uoutput out\nopdiff op1\nsens\n",
         "only ONE computed output allowed for sensitivity calculations"},
        {"two loop gains", "opstab op1 op2\nsens\n",
         "only ONE computed output allowed for sensitivity calculations"},
        {"two noise sources", "noise out r1 r2\nnoisy r1 r2\nsens\n",
         "only ONE computed output allowed for sensitivity calculations"},
        {"sameop with two types", "uoutput out\nsens sameop\n",
         "All op-amps must be the same type with 'sens sameop'"},
    };
    for (const Case &c : cases) {
        SweepOutcome s = sweep_text(std::string("r r1 1k in m\nr r2 10k m out\n"
                                                "op op1 single gnd m out\nop op2 other p2 o2 o2\n"
                                                "r r3 1k in p2\nr r4 1k o2 gnd\nuinput in\nfreq log 10 1k 2\n") +
                                        c.input,
                                    kLibrary);
        EXPECT_EQ(s.fatal, c.fatal) << c.name;
    }
}

}  // namespace
