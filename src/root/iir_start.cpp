// The IIR start mode: Taylor matching of the analog prototype and the start
// file.
#include "root/iir_start.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/output_file.h"
#include "common/settings.h"
#include "root/linsolve.h"
#include "root/pole_zero_products.h"
#include "root/root_record.h"

namespace {

// The m digital coefficients x_k whose polynomial sum_k x_k e^(-s k/fsamp)
// has the same first m Taylor coefficients in s as `analog` (index = power
// of s): sum_k x_k (-k/fsamp)^i / i! = analog_i for i = 0 .. m-1.
std::vector<long double> taylor_match(const std::vector<long double> &analog, int m)
{
    if (m < 1 || m > MAXGAUSSJ)
        gerror2("iir start mode: %d coefficients asked for, at most %d possible", m, MAXGAUSSJ);
    const long double fs = root.fsamp;
    std::vector<long double> mat(static_cast<size_t>(m) * m), rhs(m, 0.0L);
    for (int i = 0; i < m; i++) {
        long double fact = 1;  // i!
        for (int j = 2; j <= i; j++)
            fact *= j;
        for (int k = 0; k < m; k++)
            mat[static_cast<size_t>(i) * m + k] =
                i == 0 ? 1.0L : std::pow(-static_cast<long double>(k) / fs, i) / fact;
        if (i < static_cast<int>(analog.size()))
            rhs[i] = analog[i];
    }
    linsolve(mat, m, rhs);
    return rhs;
}

// "[lo, hi]" of a param line: the coefficients' span widened by three
// half-spans on each side (by 1.5 |value| when all are equal).
void param_range(const std::vector<double> &v, size_t first, double &lo, double &hi)
{
    const auto [mn, mx] = std::minmax_element(v.begin() + first, v.end());
    double h = (*mx - *mn) / 2;
    if (h == 0)
        h = std::fabs(*mn) / 2;
    lo = *mn - 3 * h;
    hi = *mx + 3 * h;
}

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

}  // namespace

int iir_start_size(int request, int l)
{
    if (request == 0)
        return l;
    if (request > 0)
        return request + 1;
    return l - request;
}

void iir_start_coefficients(std::vector<double> &a, std::vector<double> &b)
{
    std::vector<long double> num, den;
    const int l = zeroprod(num);
    const int lb = poleprod(den);
    const std::vector<long double> x = taylor_match(num, iir_start_size(root.startna, l));
    const std::vector<long double> y = taylor_match(den, iir_start_size(root.startnb, lb));
    const long double y0 = y[0];
    if (!(y0 != 0) || !std::isfinite(static_cast<double>(y0)))
        gerror("iir start mode: the derived denominator has b0 = 0; choose another size");
    const long double k = root.factorsign * static_cast<long double>(root.factor);
    a.resize(x.size());
    b.resize(y.size());
    for (size_t i = 0; i < x.size(); i++)
        a[i] = static_cast<double>(k * x[i] / y0);
    for (size_t i = 0; i < y.size(); i++)
        b[i] = static_cast<double>(y[i] / y0);
}

std::string iir_start_file_name()
{
    return opt.basename + "_iir.kes";
}

void iirstart(const std::string &outname, FILE *infp, const std::string &login)
{
    std::vector<double> a, b;
    iir_start_coefficients(a, b);

    const std::string name = iir_start_file_name();
    OutputFile file(name);
    FILE *fp = file.get();

    const time_t now = time(nullptr);
    char timebuf[64];
    std::string when = ctime_r(&now, timebuf) ? timebuf : "unknown time";
    if (!when.empty() && when.back() == '\n')
        when.pop_back();
    put(fp, strf("#/* %s; \"%s.kes\" (%s): */\n", when.c_str(), opt.basename.c_str(),
                 login.c_str()));
    if (infp) {
        rewind(infp);
        char piece[511];
        while (fgets(piece, sizeof piece, infp)) {
            std::string line = piece;
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            put(fp, strf("#/* %s */\n", line.c_str()));
        }
    }
    fputs("\n", fp);

    // The sampling frequency with all its digits: the fit must run at the
    // prototype's rate.
    put(fp, strf("iir %.16g\n", root.fsamp));
    put(fp, strf("iirstab %g\n", in.iir_minstab));
    if (root.iirdcgain)
        put(fp, strf("iirdcgain %.16g\n", root.iirdcgain_val));
    for (size_t k = 0; k < a.size(); k++)
        put(fp, strf("a%d %.16g\n", static_cast<int>(k), a[k]));
    for (size_t k = 0; k < b.size(); k++)
        put(fp, strf("b%d %.16g\n", static_cast<int>(k), b[k]));
    double lo, hi;
    param_range(a, 0, lo, hi);
    // With a wanted dc gain a0 follows from the others and is no parameter.
    for (size_t k = root.iirdcgain ? 1 : 0; k < a.size(); k++)
        put(fp, strf("param a%d %g %g lin\n", static_cast<int>(k), lo, hi));
    if (b.size() > 1) {
        param_range(b, 1, lo, hi);
        for (size_t k = 1; k < b.size(); k++)
            put(fp, strf("param b%d %g %g lin\n", static_cast<int>(k), lo, hi));
    }
    put(fp, strf("fit %s dbdeg rel\n", outname.c_str()));
    fputs("rewrite samebetter\n", fp);
    fputs("cfile\n", fp);
    file.commit();

    printf("Filter coefficients written to %s\n", name.c_str());
    root.rmode = 1;
}
