// The gnuplot command file of a run.
#include "report/gnuplot_file.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "report/run_report.h"
#include "root/root_record.h"

namespace {

constexpr double kLineWidth = 2;

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

bool is_phase(int type) { return type == OT_DEG || type == OT_DEGP || type == OT_DEGM; }

// Collects the items of the plot command with their running column and
// line-type numbers.
class PlotItems {
public:
    explicit PlotItems(const std::string &datafile) : data_(gnu_quote(datafile)) {}

    // One column of an output: "using ($1):($col)" on the axis its type
    // belongs to; `title` is the whole title text.
    void column(int type, const std::string &title)
    {
        items_.push_back(strf("%s using ($1):($%d) axes x1y%d title %s w l lt %d lw %g",
                              data_.c_str(), col_++, is_phase(type) ? 2 : 1,
                              gnu_quote(title).c_str(), lt_++, kLineWidth));
    }

    // One item of the measured data: `value` is the expression of the
    // data columns ("abs2db(cplx($2,$3))"); points when the data hold
    // bounds (no line type used), else a line of the next line type.
    void data(const std::string &file, const std::string &value, int axis,
              const std::string &title, bool points)
    {
        std::string item = strf("%s using ($1):(%s) axes x1y%d title %s ",
                                gnu_quote(file).c_str(), value.c_str(), axis,
                                gnu_quote(title).c_str());
        if (points)
            item += strf("w p pt %d ps %g", in.pt, in.ps);
        else
            item += strf("w l lt %d lw %g", lt_++, kLineWidth);
        items_.push_back(item);
    }

    // Every type of one output, titled by `make_title(type name)`.
    template <class Title>
    void output(const int *codes, int n, Title make_title)
    {
        for (int k = 0; k < n && k < MAXOTYPE; k++)
            column(codes[k], make_title(otypename(codes[k])));
    }

    void write(FILE *fp) const
    {
        fputs("plot\\\n", fp);
        for (size_t i = 0; i < items_.size(); i++)
            put(fp, items_[i] + (i + 1 < items_.size() ? ",\\\n" : "\n"));
    }

    bool empty() const { return items_.empty(); }

private:
    std::string data_;
    std::vector<std::string> items_;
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
void data_items(PlotItems &items)
{
    if (!circ.fit || ke.d.empty())
        return;
    const bool points = ke.minmaxdata != 0;
    if (ke.filetype == FT_DB || ke.filetype == FT_ABS) {
        if (ke.ot.notype < 1)
            return;
        const int type = ke.ot.otype[0];
        const char *conv = nullptr;
        if (type == OT_DB)
            conv = ke.filetype == FT_DB ? " " : "abs2db";
        else if (type == OT_ABS)
            conv = ke.filetype == FT_ABS ? " " : "db2abs";
        if (conv)
            items.data(ke.datafile, strf("%s($2)", conv), 1,
                       strf("%s %s ", ke.datafile.c_str(), otypename(type).c_str()),
                       points);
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
        items.data(ke.datafile, strf("%s(cplx($2,$3))", conv), is_phase(type) ? 2 : 1,
                   strf("%s %s ", ke.datafile.c_str(), otypename(type).c_str()), points);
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
// the allowed side to the bound, on the first y axis.
void limit_arrows(FILE *fp, bool logarithmic)
{
    if (!circ.fit || !ke.minmaxdata)
        return;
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
        put(fp, strf("set arrow from %g, %s(%s(%g)) to %g, %s(%g)\n", p.f,
                     p.type == DP_MAX ? "above" : "below", conv, m, p.f, conv, m));
    }
}

// Items of a noise run: the sources with a column of their own, then the
// sum, all on the first y axis.
void noise_items(PlotItems &items)
{
    for (const Resistor &r : circ.rlist)
        if (r.noise)
            items.column(OT_ABS, strf("RNoise(%s)", r.name.c_str()));
    static const char *const kSource[] = {"OP UNoise(%s)", "OP INoise+(%s)", "OP INoise-(%s)"};
    for (const OpAmp &o : circ.oplist)
        for (int j = 0; j < 3; j++)
            if (o.noise[j])
                items.column(OT_ABS, strf(kSource[j], o.name.c_str()));
    if (circ.noisesum)
        items.column(OT_ABS, "Sum Noise");
}

void root_items(PlotItems &items)
{
    const std::string label =
        root.rndgen == 2 ? strf("noise including aliasing (fsamp = %g Hz)", root.rndgenfsamp)
                         : std::string("TF");
    items.output(root.ot.otype, root.ot.n, [&](const std::string &type) {
        return strf("%s %s ", label.c_str(), type.c_str());
    });
}

// The y axis of a noise run: densities on a logarithmic axis.
void noise_axes(FILE *fp)
{
    fputs("abs2db(x)=20*log10(abs(x))\n", fp);
    fputs("set xlabel \"Frequency [Hz]\"\n", fp);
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
        put(fp, strf("set ylabel %s\n",
                     gnu_quote(strf("Noise at node %s %s", nodeprint(circ.noisenode).c_str(), unit)).c_str()));
    else if (circ.noisemode == 2)
        put(fp, strf("set ylabel %s\n",
                     gnu_quote(strf("Noise through %s %s", compnamelong(circ.noisecomp).c_str(), unit)).c_str()));
    else
        gerror("circ.noisemode");
    fputs("set logscale y\n", fp);
    fputs("set mytics 10\n", fp);
    fputs("set mxtics 10\n", fp);
    fputs("set zero 1e-40\n", fp);
    fputs("set key outside\n", fp);
}

// The axes of every other run: magnitudes on the first y axis, phases on
// the second.
void transfer_axes(FILE *fp)
{
    gnu_function_lines(fp);
    gnu_data_conversion(fp);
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
    gnu_value_phase_axes(fp, label);
    // Values that can be zero or negative need a linear axis.
    if (log_y())
        fputs("set log y\n", fp);
    else
        fputs("set nolog y\n", fp);
    if (circ.nopstab > 0)
        fputs("set grid ytics y2tics\n", fp);
}

// "set output" of selected terminal i: its plot file, or /dev/null for a
// terminal that draws on the screen.
void set_output(FILE *fp, int i)
{
    const GnuTerm &term = in.gnuterm.at(circ.gnuterm.at(i));
    put(fp, strf("set output %s\n", gnu_quote(term.tofile ? circ.gnufile.at(i) : "/dev/null").c_str()));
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

void gnu_value_phase_axes(FILE *fp, const std::string &ylabel)
{
    fputs("i={0,1}\n", fp);
    fputs("set xlabel \"Frequency [Hz]\"\n", fp);
    put(fp, strf("set ylabel %s\n", gnu_quote(ylabel).c_str()));
    // The second y axis only when phases are drawn: an axis without data
    // has no range, and gnuplot complains about it.
    const bool phase = degmin <= degmax;
    if (phase)
        fputs("set y2label \"Phase [Degree]\"\n", fp);
    fputs("set ytics nomirror\n", fp);
    if (phase)
        fputs("set y2tics nomirror\n", fp);
    gnu_phase_axis(fp);
    fputs("set mxtics 10\n", fp);
    fputs("set mytics 10\n", fp);
    fputs("z(x,y)=x+i*y\n", fp);
    fputs("set key outside\n", fp);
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
    circ.fmin = descending ? hi : lo;
    circ.fmax = descending ? lo : hi;
}

void gnu_phase_axis(FILE *fp)
{
    if (!(degmin <= degmax))
        return;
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
    put(fp, strf("set y2tics %g,%d,%g\n", degmin, step, degmax));
    put(fp, strf("set my2tics %d\n", minor));
    put(fp, strf("set y2range [%g:%g]\n", degmin, degmax));
}

void gnufile(FILE *fp, const std::string &datafile)
{
    const bool noise = circ.cmode && circ.nnoise > 0;
    if (noise && (circ.nuout > 0 || circ.niout > 0 || circ.nopdiff > 0 || circ.nopstab > 0))
        gerror("cannot plot noise and transfer functions simultaneously");

    fputs("reset\n", fp);
    gnu_xaxis(fp);
    fputs("db2abs(x)=10.**(x/20.)\n", fp);
    if (noise)
        noise_axes(fp);
    else
        transfer_axes(fp);

    KES_CHECK(circ.ngnuterm > 0);
    set_output(fp, 0);
    const GnuTerm &first = in.gnuterm.at(circ.gnuterm.at(0));
    gnu_terminal(fp, first);

    limit_arrows(fp, noise || log_y());

    PlotItems items(datafile);
    data_items(items);
    if (!circ.cmode)
        root_items(items);
    else if (noise)
        noise_items(items);
    else
        circuit_items(items);
    // A run without a column to plot gets no plot file (plot_check).
    KES_CHECK(!items.empty());
    items.write(fp);

    gp_pause(fp, first);
    for (int i = 1; i < circ.ngnuterm; i++) {
        const GnuTerm &term = in.gnuterm.at(circ.gnuterm.at(i));
        set_output(fp, i);
        gnu_terminal(fp, term);
        fputs("replot\n", fp);
        gp_pause(fp, term);
    }
}
