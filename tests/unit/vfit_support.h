// Helpers of the vector fitting tests: known rational functions in the
// factored form of root mode, the written result file read back, and the
// root refiner built into the program.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "reader_harness.h"
#include "common/numerics.h"
#include "root/root_response.h"
#include "root/vector_fit.h"
#include "scratch_dir.h"

namespace vfit_support {

using cplx = std::complex<double>;

// The fit's progress and details go to /dev/null while alive.
class QuietFit {
public:
    QuietFit() : saved_(vf.log), null_(fopen("/dev/null", "w")) { vf.log = null_; }
    ~QuietFit()
    {
        vf.log = saved_;
        fclose(null_);
    }
    QuietFit(const QuietFit &) = delete;
    QuietFit &operator=(const QuietFit &) = delete;

private:
    FILE *saved_;
    FILE *null_;
};

// A pole or zero of a known function: real at f Hz, or a pair at f with
// quality factor q; `rhp` puts it into the right half-plane.
struct Root {
    double f;
    double q;  // 0: real
    bool rhp = false;
};

// The factor of a root in root mode's normalised form (1 at s = 0).
inline cplx root_factor(const Root &r, cplx s)
{
    const double w = kTwoPi * r.f;
    const double sign = r.rhp ? -1 : 1;
    if (r.q == 0)
        return 1.0 + sign * s / w;
    return 1.0 + sign * s / (w * r.q) + s * s / (w * w);
}

// k s^origin * prod zeros / prod poles * exp(-s delay).
struct Known {
    double k;
    std::vector<Root> poles, zeros;
    double delay = 0;
    int origin = 0;  // zeros at s = 0
    cplx at(double f) const
    {
        const cplx s(0, kTwoPi * f);
        cplx h = k * std::exp(-s * delay) * std::pow(s, origin);
        for (const Root &z : zeros)
            h *= root_factor(z, s);
        for (const Root &p : poles)
            h /= root_factor(p, s);
        return h;
    }
};

// n points log-spaced from f1 to f2 with the values of `fn` and relative
// weights 1/|F|^2.
inline VfitData sample(const Known &fn, double f1, double f2, int n)
{
    VfitData d;
    for (int k = 0; k < n; k++) {
        const double f = f1 * std::pow(f2 / f1, k / (n - 1.0));
        d.f.push_back(f);
        d.F.push_back(fn.at(f));
        d.w.push_back(1 / std::norm(d.F.back()));
    }
    return d;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> words_of(const std::string &line)
{
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    std::string t;
    while (in >> t)
        w.push_back(t);
    return w;
}

inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// One pole or zero line of a written file.
struct Written {
    bool pole;
    double f;
    double q;  // 0: real
};

// The pole and zero lines of a written file.
inline std::vector<Written> written_roots(const std::string &text)
{
    std::vector<Written> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words_of(line);
        if (w.empty() || (w[0] != "pole" && w[0] != "zero"))
            continue;
        out.push_back({w[0] == "pole", std::stod(w[1]), w.size() > 2 ? std::stod(w[2]) : 0.0});
    }
    return out;
}

// The value of the line "word value" of a written file, or `otherwise`.
inline double written_value(const std::string &text, const std::string &word, double otherwise)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words_of(line);
        if (w.size() == 2 && w[0] == word)
            return std::stod(w[1]);
    }
    return otherwise;
}

// Reads the root-mode lines of a written file (poles, zeros, factor,
// delay, coefficients) through the program's own reader into `root`;
// returns the reader's fatal error text ("" when none).
inline std::string read_back(const std::string &text)
{
    std::string rootlines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words_of(line);
        if (w.empty())
            continue;
        const std::string &k = w[0];
        const bool coefficient = (k[0] == 'a' || k[0] == 'b') && k.size() > 1 && isdigit(k[1]);
        if (k == "pole" || k == "zero" || k == "factor" || k == "delay" || coefficient)
            rootlines += line + "\n";
    }
    reset_run();
    return read_text(rootlines).fatal;
}

// The root refiner built into the program, MPSolve's library.
inline std::string shipped_refiner()
{
    return "";
}

inline double rel(double a, double b)
{
    return std::fabs(a - b) / std::fabs(b);
}

}  // namespace vfit_support
