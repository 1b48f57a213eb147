// The gnuplot command file of a run.
#include "report/gnuplot_file.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "fit/data_file.h"
#include "fit/fit_record.h"
#include "report/noise_rms.h"
#include "report/plot_panels.h"
#include "report/pole_zero_plot.h"
#include "root/iir_stability.h"
#include "report/run_report.h"
#include "root/root_record.h"

namespace {

constexpr double kLineWidth = 2;

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

bool is_phase(int type) { return type == OT_DEG || type == OT_DEGP || type == OT_DEGM; }

// Measured data gnuplot cannot read as they are (a Touchstone file, columns
// separated by commas or semicolons) are drawn from a copy of their points
// in the plot file: this data block, in the columns of the data type.
const char *const kDataBlock = "$kesdata";

// How the plot names the measured data `file`: quoted, or the data block.
std::string data_reference(const std::string &file)
{
    return data_file_is_plain() ? gnu_quote(file) : std::string(kDataBlock);
}

}  // namespace

std::string gnu_data_reference() { return data_reference(ke.datafile); }

namespace {

// The data block of measured data that are not plain: every point as
// frequency and value in the columns of ke.filetype (dB and degrees, real
// and imaginary part, ...), "undef" for the phase of a magnitude point.
}  // namespace

void gnu_data_block(FILE *fp)
{
    if (!circ.fit || data_file_is_plain())
        return;
    put(fp, std::string(kDataBlock) + " << EOD\n");
    for (const DataPoint &p : ke.d) {
        const double m = std::hypot(p.re, p.im);
        const bool complex = p.type == DP_COMPLEX;
        const double deg = std::atan2(p.im, p.re) * 180 / M_PI;
        switch (ke.filetype) {
        case FT_REIM: put(fp, strf("%.17g %.17g %.17g\n", p.f, p.re, p.im)); break;
        case FT_DBDEG:
        case FT_ABSDEG: {
            const double level = ke.filetype == FT_DBDEG ? 20 * std::log10(m) : m;
            put(fp, complex ? strf("%.17g %.17g %.17g\n", p.f, level, deg)
                            : strf("%.17g %.17g undef\n", p.f, level));
            break;
        }
        case FT_DB: put(fp, strf("%.17g %.17g\n", p.f, 20 * std::log10(m))); break;
        default: put(fp, strf("%.17g %.17g\n", p.f, m)); break;
        }
    }
    put(fp, "EOD\n");
}

namespace {

// Collects the items of the plot with their running column and line-type
// numbers: values (magnitudes, real and imaginary parts, delays, noise) go
// into the first panel, phases, unwrapped along the sweep, into the second.
class PlotItems {
public:
    explicit PlotItems(const std::string &datafile) : data_(gnu_quote(datafile)) {}

    // One column of an output: "using ($1):($col)" in the panel its type
    // belongs to; `title` is the whole title text.
    void column(int type, const std::string &title)
    {
        const bool phase = is_phase(type);
        const std::string value = phase ? strf("uw($0,$%d)", col_) : strf("$%d", col_);
        if (phase)
            phase_cols_.push_back(col_);
        col_++;
        panel(phase).push_back(strf("%s using ($1):(%s) title %s w l lt %d lw %g", data_.c_str(),
                                    value.c_str(), gnu_quote(title).c_str(), lt_++, kLineWidth));
    }

    // One item of the measured data, drawn as points: `value` is the
    // expression of the data columns ("abs2db(cplx($2,$3))"), a phase is
    // unwrapped like the computed ones.  The points are black; they use up
    // a line type all the same, so that every curve keeps its colour with
    // and without data.
    void data(const std::string &file, const std::string &value, bool phase,
              const std::string &title)
    {
        const std::string v = phase ? "uw($0," + value + ")" : value;
        panel(phase).push_back(strf("%s using ($1):(%s) title %s w p pt %d ps %g lc rgb 'black'",
                                    data_reference(file).c_str(), v.c_str(), gnu_quote(title).c_str(),
                                    in.pt, in.ps));
        lt_++;
    }

    // The model at the start values of a fit, at the data frequencies: a
    // thin dashed grey line, `value` the expression of its columns.
    void start(const std::string &file, const std::string &value, bool phase)
    {
        const std::string v = phase ? "uw($0," + value + ")" : value;
        panel(phase).push_back(strf("%s using ($1):(%s) title 'start values' w l dt 2 lw 1 "
                                    "lc rgb 'gray40'",
                                    gnu_quote(file).c_str(), v.c_str()));
    }

    // Every type of one output, titled by `make_title(type name)`.
    template <class Title>
    void output(const int *codes, int n, Title make_title)
    {
        for (int k = 0; k < n && k < MAXOTYPE; k++)
            column(codes[k], make_title(otypename(codes[k])));
    }

    std::vector<std::string> &panel(bool phase) { return phase ? phases_ : values_; }

    bool empty() const { return values_.empty() && phases_.empty(); }

    // The table columns drawn in the phase panel.
    const std::vector<int> &phase_columns() const { return phase_cols_; }

private:
    std::string data_;
    std::vector<std::string> values_, phases_;
    std::vector<int> phase_cols_;
    int col_ = 2;  // column 1 is the frequency
    int lt_ = 1;
};

// Items of a transfer-function or loop-gain run, in the column order of the
// result table: voltages, currents, input impedance, maximum input, op-amp
// differential voltages; loop gains (a run of their own) after them.
void circuit_items(PlotItems &items)
{
    const bool uin = circ.inputmode == 1;
    for (const VoltageOutput &u : circ.uout) {
        const std::string node = nodeprint(u.node);
        items.output(u.t.otype, u.t.notype, [&](const std::string &type) {
            return strf("U(%s) %s %s ", node.c_str(), uin ? "[V/V]" : "[V/A]", type.c_str());
        });
    }
    for (const CurrentOutput &c : circ.iout) {
        const std::string name = compname(c.comp);
        items.output(c.t.otype, c.t.notype, [&](const std::string &type) {
            return strf("I(%s) %s %s ", name.c_str(), uin ? "[A/V]" : "[A/A]", type.c_str());
        });
    }
    if (circ.zin.on)
        items.output(circ.zin.t.otype, circ.zin.t.notype, [](const std::string &type) {
            return strf("%s [Ohm] %s ", "Zin", type.c_str());
        });
    if (circ.maxinput) {
        std::string label;
        switch (circ.maxinput) {
        case 1: label = uin ? "Max Input[V]" : "Max Input[A]"; break;
        case 2: label = strf("Max Signal (%s)", nodeprint(circ.maxsignal).c_str()); break;
        case 3: label = strf("Max Signal (%s)", compname(circ.maxsignal).c_str()); break;
        default: gerror("gnufile: circ.maxinput");
        }
        items.column(OT_ABS, strf("%s %s ", label.c_str(), "Abs"));
    }
    for (const OpAmp &o : circ.oplist) {
        if (!o.opdiff.on)
            continue;
        const std::string label = strf("OpDiff(%s)", o.name.c_str());
        items.output(o.opdiff.t.otype, o.opdiff.t.notype, [&](const std::string &type) {
            return strf("%s %s %s", label.c_str(), uin ? "[V/V]" : "[V/A]", type.c_str());
        });
    }
    for (const OpAmp &o : circ.oplist) {
        if (!o.opstab.on)
            continue;
        const std::string label = strf("OpStab(%s)", o.name.c_str());
        items.output(o.opstab.t.otype, o.opstab.t.notype, [&](const std::string &type) {
            return strf("%s %s ", label.c_str(), type.c_str());
        });
    }
}

// The measured data of a fit, drawn in the fitted output's types before the
// computed columns.  Magnitude data are drawn when the first fitted type is
// dB or Abs; complex data in every fitted type except the delays, which
// have no counterpart in the data.
void data_items(PlotItems &items, const std::string &fitres)
{
    if (!circ.fit || ke.d.empty())
        return;
    // The start curve from the columns 6 and 7 of the fit's own file.
    const auto start = [&](const char *conv, bool phase) {
        if (!fitres.empty())
            items.start(fitres, strf("%s(z($6,$7))", conv), phase);
    };
    if (ke.filetype == FT_DB || ke.filetype == FT_ABS) {
        if (ke.ot.notype < 1)
            return;
        const int type = ke.ot.otype[0];
        const char *conv = nullptr;
        if (type == OT_DB)
            conv = ke.filetype == FT_DB ? " " : "abs2db";
        else if (type == OT_ABS)
            conv = ke.filetype == FT_ABS ? " " : "db2abs";
        if (conv) {
            items.data(ke.datafile, strf("%s($2)", conv), false,
                       strf("%s %s ", ke.datafile.c_str(), otypename(type).c_str()));
            start(type == OT_DB ? "abs2db" : "abs", false);
        }
        return;
    }
    for (int k = 0; k < ke.ot.notype && k < MAXOTYPE; k++) {
        const int type = ke.ot.otype[k];
        const char *conv;
        switch (type) {
        case OT_DB: conv = "abs2db"; break;
        case OT_DEG: conv = "ww"; break;
        case OT_DEGP: conv = "wwp"; break;
        case OT_DEGM: conv = "wwm"; break;
        case OT_RE: conv = "real"; break;
        case OT_IM: conv = "imag"; break;
        case OT_ABS: conv = "abs"; break;
        default:
            message("Incompatible output format for Plot");
            continue;
        }
        items.data(ke.datafile, strf("%s(cplx($2,$3))", conv), is_phase(type),
                   strf("%s %s ", ke.datafile.c_str(), otypename(type).c_str()));
        start(conv, is_phase(type));
    }
}

// The residual panel of a fit, from the fit's own file (data in columns 2
// and 3, the fitted model in 4 and 5): the level error in dB for magnitude
// data; for data in dB or magnitude with degrees the level error in dB and
// the phase error in degrees (on the second axis); for real and imaginary
// parts the relative complex error |model - data| / |data|.
PlotPanel residual_panel(const std::string &fitres)
{
    PlotPanel p;
    if (fitres.empty())
        return p;
    const std::string file = gnu_quote(fitres);
    const std::string style = "w lp pt 7 ps 0.4 lw 1";
    p.setup = "set arrow from graph 0, first 0 to graph 1, first 0 nohead lc rgb 'black'\n";
    if (ke.filetype == FT_DB || ke.filetype == FT_ABS) {
        p.ylabel = "Residual [dB]";
        p.items.push_back(strf("%s using ($1):(abs2db(z($4,$5)) - abs2db($2)) title "
                               "'model - data [dB]' %s lt 1",
                               file.c_str(), style.c_str()));
    } else if (ke.filetype == FT_REIM) {
        p.ylabel = "Relative residual";
        p.items.push_back(strf("%s using ($1):(abs(z($4,$5) - z($2,$3)) / abs(z($2,$3))) title "
                               "'|model - data| / |data|' %s lt 1",
                               file.c_str(), style.c_str()));
    } else {
        p.ylabel = "Residual [dB]";
        p.setup += "set ytics nomirror\nset y2tics\nset y2label 'Residual [deg]'\n";
        p.items.push_back(strf("%s using ($1):(abs2db(z($4,$5) / z($2,$3))) title "
                               "'model - data [dB]' %s lt 1",
                               file.c_str(), style.c_str()));
        p.items.push_back(strf("%s using ($1):(w(z($4,$5) / z($2,$3))) axes x1y2 title "
                               "'model - data [deg]' %s lt 2",
                               file.c_str(), style.c_str()));
    }
    return p;
}

// The range of the phase columns `cols` (1-based, as gnuplot counts them)
// of the result table once unwrapped along the sweep as the plot draws
// them (uw() of the command file); an empty range (lo > hi) without a
// table.
void unwrapped_range(const std::vector<int> &cols, double &lo, double &hi)
{
    lo = 9e99, hi = -9e99;
    const int rows = res_rows(), ncols = res_cols();
    if (rows == 0 || restab.size() < static_cast<size_t>(rows) * ncols)
        return;
    for (int col : cols) {
        if (col < 2 || col > ncols)
            continue;
        double off = 0, last = 0;
        for (int r = 0; r < rows; r++) {
            const double x = restab[static_cast<size_t>(r) * ncols + col - 1];
            if (!std::isfinite(x))
                continue;
            if (r > 0)
                off -= 360 * std::floor((x - last) / 360 + 0.5);
            last = x;
            lo = std::fmin(lo, x + off);
            hi = std::fmax(hi, x + off);
        }
    }
}

// Whether the first y axis of a run that is no noise run is logarithmic:
// only magnitudes and delays on it, and all of them positive.
bool log_y()
{
    const int *n = circ.ntype;
    return !(n[OT_DB] || n[OT_RE] || n[OT_IM]) && !(y1min <= 0);
}

// The arrows that mark the bounds in the data: from a short way outside
// the allowed side to the bound, in the values' panel.  The functions
// above() and below() go to `fp`; the "set arrow" lines are returned for
// the panel.
std::string limit_arrows(FILE *fp, bool logarithmic)
{
    std::string arrows;
    if (!circ.fit || !ke.minmaxdata)
        return arrows;
    if (logarithmic) {
        const double k = std::exp((std::log(y1max) - std::log(y1min)) * in.arrowlen);
        put(fp, strf("above(x) = x * %g\n", k));
        put(fp, strf("below(x) = x / %g\n", k));
    } else {
        const double d = (y1max - y1min) * in.arrowlen;
        put(fp, strf("above(x) = x + %g\n", d));
        put(fp, strf("below(x) = x - %g\n", d));
    }
    const char *conv = ke.ot.notype > 0 && ke.ot.otype[0] == OT_DB ? "abs2db" : " ";
    for (const DataPoint &p : ke.d) {
        if (p.type != DP_MAX && p.type != DP_MIN)
            continue;
        const double m = std::hypot(p.re, p.im);
        arrows += strf("set arrow from %g, %s(%s(%g)) to %g, %s(%g)\n", p.f,
                       p.type == DP_MAX ? "above" : "below", conv, m, p.f, conv, m);
    }
    return arrows;
}

// Items of a noise run: the sources with a column of their own, then the
// sum, all in one panel.
void noise_items(PlotItems &items)
{
    // Each legend with the rms over the swept band, when the table is there.
    const std::vector<std::string> titles = noise_column_titles();
    const std::vector<double> rms = table_noise_rms();
    const int rows = res_rows(), cols = res_cols();
    for (size_t k = 0; k < titles.size(); k++) {
        if (k < rms.size() && rows > 0)
            items.column(OT_ABS, titles[k] + ", " +
                                     rms_text(rms[k], restab[0],
                                              restab[static_cast<size_t>(rows - 1) * cols]));
        else
            items.column(OT_ABS, titles[k]);
    }
}

void root_items(PlotItems &items)
{
    const std::string label =
        root.rndgen == 2   ? strf("noise including aliasing (fsamp = %g Hz)", root.rndgenfsamp)
        : root.rndgen == 1 ? std::string("noise generator spectrum")
                           : std::string("TF");
    items.output(root.ot.otype, root.ot.n, [&](const std::string &type) {
        return strf("%s %s ", label.c_str(), type.c_str());
    });
}

// The y label of a noise run.
std::string noise_label()
{
    const char *unit;
    if (circ.inputnoise) {
        if (circ.inputmode == 1)
            unit = "input-referred [V/sqrt(Hz)]";
        else if (circ.inputmode == 2)
            unit = "input-referred [A/sqrt(Hz)]";
        else
            gerror("circ.inputmode");
    } else if (circ.noisemode == 1) {
        unit = "[V/sqrt(Hz)]";
    } else if (circ.noisemode == 2) {
        unit = "[A/sqrt(Hz)]";
    } else {
        gerror("circ.noisemode");
    }
    if (circ.noisemode == 1)
        return strf("Noise at node %s %s", nodeprint(circ.noisenode).c_str(), unit);
    if (circ.noisemode == 2)
        return strf("Noise through %s %s", compnamelong(circ.noisecomp).c_str(), unit);
    gerror("circ.noisemode");
}

// The y label of the values' panel of every other run: the kinds of value
// drawn there.
std::string value_label()
{
    const int *n = circ.ntype;
    std::string label;
    if (n[OT_DB])
        label += "dB ";
    if (n[OT_RE])
        label += "Re ";
    if (n[OT_IM])
        label += "Im ";
    if (n[OT_ABS])
        label += "Abs ";
    if (n[OT_PDEL] || n[OT_GDEL])
        label += "delay [s] ";
    return label;
}

}  // namespace

std::string otypename(int type)
{
    switch (type) {
    case OT_DB: return "dB";
    case OT_DEG:
    case OT_DEGP:
    case OT_DEGM: return "Phase";
    case OT_RE: return "Re";
    case OT_IM: return "Im";
    case OT_ABS: return "Abs";
    case OT_PDEL: return "phase delay [s]";
    case OT_GDEL: return "group delay [s]";
    default: gerror("otypename");
    }
}

std::string gnu_quote(const std::string &text)
{
    std::string out = "'";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\'') {
            out += "''";
        } else if (c < 0x20 || c == 0x7f) {
            // A control character cannot stand inside single quotes (a
            // newline would end the command there): it is joined in as an
            // octal escape of a double-quoted string, which holds nothing
            // else to substitute.
            out += strf("'.\"\\%03o\".'", c);
        } else {
            out += ch;
        }
    }
    out += "'";
    return out;
}

void gnu_terminal(FILE *fp, const GnuTerm &term)
{
    fputs(term.commands.c_str(), fp);
    fputs("set termoption noenhanced\n", fp);
}

void gnu_function_lines(FILE *fp)
{
    fputs("w(x)=180/pi*arg(x)\n", fp);
    fputs("ww(x)=w(x)\n", fp);
    fputs("wwp(x)=(w(x)>=0)?w(x):w(x)+360\n", fp);
    fputs("wwm(x)=(w(x)<=0)?w(x):w(x)-360\n", fp);
    fputs("abs2db(x)=20.*log10(abs(x))\n", fp);
}

void gnu_data_conversion(FILE *fp)
{
    if (!circ.fit)
        return;
    switch (ke.filetype) {
    case FT_DBDEG: fputs("cplx(x,y)=cos(y*pi/180)*db2abs(x)+i*sin(y*pi/180)*db2abs(x)\n", fp); break;
    case FT_ABSDEG: fputs("cplx(x,y)=cos(y*pi/180)*x+i*sin(y*pi/180)*x\n", fp); break;
    case FT_REIM: fputs("cplx(x,y)=x+i*y\n", fp); break;
    default: break;  // magnitudes need no conversion to complex
    }
}

void gnu_xaxis(FILE *fp)
{
    // A descending sweep is drawn on the same ascending axis.
    const bool descending = circ.fmax < circ.fmin;
    double lo = descending ? circ.fmax : circ.fmin, hi = descending ? circ.fmin : circ.fmax;
    if (circ.ftype == 2 && lo > 0 && hi / lo >= 10) {
        fputs("set logscale x\n", fp);
        const double k = std::exp((std::log(hi) - std::log(lo)) * in.xextra);
        lo /= k;
        hi *= k;
    } else {
        const double d = (hi - lo) * in.xextra;
        lo -= d;
        hi += d;
    }
    put(fp, strf("set xrange[%g:%g]\n", lo, hi));
    // A logarithmic axis of less than two decades has too few decade tics
    // to read a frequency off: tics at 1, 2 and 5 of every decade.
    if (circ.ftype == 2 && lo > 0 && hi / lo >= 10 && hi / lo < 100) {
        std::string tics;
        for (int e = static_cast<int>(std::floor(std::log10(lo))); std::pow(10.0, e) <= hi; e++)
            for (double m : {1.0, 2.0, 5.0}) {
                const double t = m * std::pow(10.0, e);
                if (t >= lo * (1 - 1e-12) && t <= hi * (1 + 1e-12))
                    tics += (tics.empty() ? "" : ", ") + strf("%g", t);
            }
        put(fp, "set xtics (" + tics + ")\n");
    }
    circ.fmin = descending ? hi : lo;
    circ.fmax = descending ? lo : hi;
}

std::string gnu_phase_axis(double ulo, double uhi)
{
    if (!(degmin <= degmax))
        return "";
    int step = 45, minor = 3;
    if (!degrounded) {
        const double w = degmax - degmin;
        double unit;
        if (w <= 5) {
            unit = 5, step = 1, minor = 10;
        } else if (w <= 15) {
            unit = 15, step = 5, minor = 5;
        } else if (w <= 90) {
            unit = 45, step = 15, minor = 3;
        } else if (w <= 180) {
            unit = 90, step = 15, minor = 3;
        } else {
            unit = 90, step = 45, minor = 3;
        }
        // "+ 0.0" turns the -0 that rounding up from a small negative
        // value gives into 0.
        degmin = std::floor(degmin / unit) * unit + 0.0;
        degmax = std::ceil(degmax / unit) * unit + 0.0;
        // A constant phase on a multiple of the unit (a resistive divider's
        // 0 degrees) would leave an empty range, which gnuplot refuses.
        if (degmin == degmax) {
            degmin -= unit;
            degmax += unit;
        }
        degrounded = 1;
    }
    double lo = degmin, hi = degmax;
    // Without the plotted range gnuplot widens the axis where the
    // unwrapped phase leaves the table's range.
    if (!(ulo <= uhi))
        return strf("set ytics %d\nset mytics %d\nset yrange [*<%g:%g<*]\n", step, minor, lo, hi);
    // The unwrapped phase of the plot may leave the table's range: the
    // axis then spans it, in steps that keep the labels apart.  A fixed
    // range, since gnuplot warns about a constant phase before it applies
    // a range's limits.
    if (ulo < lo || uhi > hi) {
        lo = std::floor(std::fmin(lo, ulo) / 90) * 90 + 0.0;
        hi = std::ceil(std::fmax(hi, uhi) / 90) * 90 + 0.0;
        const double w = hi - lo;
        step = w <= 450 ? 45 : w <= 900 ? 90 : 180 * static_cast<int>(std::ceil(w / 1800));
        minor = step == 45 ? 3 : 2;
    }
    return strf("set ytics %d\nset mytics %d\nset yrange [%g:%g]\n", step, minor, lo, hi);
}

bool gnu_log_xaxis()
{
    const double lo = std::fmin(circ.fmin, circ.fmax), hi = std::fmax(circ.fmin, circ.fmax);
    return circ.ftype == 2 && lo > 0 && hi / lo >= 10;
}

void gnufile(FILE *fp, const std::string &datafile, const std::string &fitres)
{
    const bool noise = circ.cmode && circ.nnoise > 0;
    if (noise && (circ.nuout > 0 || circ.niout > 0 || circ.nopdiff > 0 || circ.nopstab > 0))
        gerror("cannot plot noise and transfer functions simultaneously");
    KES_CHECK(circ.ngnuterm > 0);

    fputs("reset\nset encoding utf8\n", fp);
    gnu_xaxis(fp);
    fputs("db2abs(x)=10.**(x/20.)\n", fp);
    if (!noise) {
        gnu_function_lines(fp);
        gnu_data_conversion(fp);
        gnu_unwrap_function(fp);
        fputs("i={0,1}\n", fp);
        if (!fitres.empty())
            fputs("z(x,y)=x+i*y\n", fp);
    }
    const bool logarithmic = noise || log_y();
    PlotPanel values, phases;
    values.ylabel = noise ? noise_label() : value_label();
    values.setup = logarithmic ? "set logscale y\nset mytics 10\n" : "";
    // Densities read as 10n, 100n rather than 1e-08.
    if (noise)
        values.setup += "set zero 1e-40\nset format y '%.0s%c'\n";
    values.setup += limit_arrows(fp, logarithmic);
    // Values that are all the same (a resistive divider) leave gnuplot an
    // empty range, which it warns about: a range around them.
    if (!noise && y1min == y1max && std::isfinite(y1min)) {
        if (logarithmic)
            values.setup += strf("set yrange [%g:%g]\n", y1min / 2, y1min * 2);
        else
            values.setup += strf("set yrange [%g:%g]\n", y1min - 1, y1min + 1);
    }
    phases.ylabel = "Phase [deg]";

    gnu_data_block(fp);
    PlotItems items(datafile);
    data_items(items, fitres);
    if (!circ.cmode)
        root_items(items);
    else if (noise)
        noise_items(items);
    else
        circuit_items(items);
    // A run without a column to plot gets no plot file (plot_check).
    KES_CHECK(!items.empty());
    double ulo, uhi;
    unwrapped_range(items.phase_columns(), ulo, uhi);
    phases.setup = gnu_phase_axis(ulo, uhi);
    values.items = items.panel(false);
    phases.items = items.panel(true);
    // A digital filter says in the title whether it is stable.
    std::string title;
    if (!circ.cmode && root.rmode == 2) {
        double r = 0;
        const bool stable = z_stable(root_pole_zero_map(), &r);
        title = strf("Digital filter, fsamp %s: %s, largest pole radius %s",
                     fform(root.fsamp).c_str(), stable ? "stable" : "UNSTABLE",
                     radius_text(r).c_str());
    }
    write_panels(fp, {values, phases, residual_panel(fitres)},
                 eng_format(circ.fmin, circ.fmax, gnu_log_xaxis()), "Frequency [Hz]",
                 [](int i) { return circ.gnufile.at(i); }, title);
}
