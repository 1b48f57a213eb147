// The init file: defaults of every setting, the key table, and the reader of
// "key value" lines, comment markers and gnuplot terminal blocks.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/format.h"
#include "common/file_access.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"

// The settings of the run, shared by the whole file. init_def resets them to the defaults, then
// read_init_stream changes them one line at a time through the ri_ functions and readcomment, so a
// key that the file doesn't name keeps its default.
Settings in;

// open_file_with_autopath falls back to this folder only when the environment variable is not set
// at all. It adds the "/" before the file name itself.
const char *const kDataDir = "/usr/local/share/zemlo";

namespace {

// The first three types store one value through a member pointer. COMMENT and GNUTERM append to
// lists in the settings instead, so their keys carry no field and no default, and init_def sets
// those lists itself.
enum KeyType { REAL, INTEGER, TEXT, COMMENT, GNUTERM };

// One init key: its name, its type, the field it sets and its default.  The
// order is the order in which a line is tested, and the first key that
// begins the line wins ("pstep" before "ps").
struct Key {
    // Matched without regard to letter case against the start of a line, so a new key that begins
    // with an existing one must stand before it in the table: a "maxrow" would have to precede
    // "maxr".
    const char *name;
    KeyType type;
    // Only the member pointer that belongs to the key's type is set; the other two stay null and
    // must not be dereferenced. Code that uses a Key therefore switches on its type first.
    double Settings::*real = nullptr;
    int Settings::*integer = nullptr;
    std::string Settings::*text = nullptr;
    double real_default = 0;
    int integer_default = 0;
    const char *text_default = nullptr;
};

Key R(const char *name, double Settings::*field, double def)
{
    Key k{name, REAL};
    k.real = field;
    k.real_default = def;
    return k;
}

Key I(const char *name, int Settings::*field, int def)
{
    Key k{name, INTEGER};
    k.integer = field;
    k.integer_default = def;
    return k;
}

Key T(const char *name, std::string Settings::*field, const char *def)
{
    Key k{name, TEXT};
    k.text = field;
    k.text_default = def;
    return k;
}

// The table serves both init_def and read_init_stream, so one row gives a setting its default and
// makes it readable from the file.
const std::vector<Key> &keys()
{
    using S = Settings;
    // Built on the first call and kept until the program ends, so references and pointers to its
    // rows, such as `match` in read_init_stream, stay valid.
    static const std::vector<Key> table = {
        T("logfilename", &S::logfilename, "zemlofit.log"),
        Key{"comment", COMMENT},
        R("pstep", &S::pstep, 0.5),
        R("dep_same_eps", &S::dep_same_eps, 0.001),
        R("eqsmall", &S::eqsmall, 1e-13),
        R("parmin", &S::parmin, 1e-20),
        R("small", &S::small, 1e-9),
        R("temperature", &S::temperature, 25),
        R("punish_beta", &S::punish_beta, 0.1),
        R("punish_min", &S::punish_min, 0.001),
        R("deriv_h", &S::deriv_h, 3e-6),
        R("endtol", &S::endtol, 0.0001),
        R("sim_startlen", &S::sim_startlen, 0.4),
        R("sim_lenfact", &S::sim_lenfact, 3.3),
        R("sim_starttol", &S::sim_starttol, 0.001),
        R("sim_tolfact", &S::sim_tolfact, 8),
        R("sim_endtol", &S::sim_endtol, 5e-7),
        R("sim_minexittol", &S::sim_minexittol, 0.0002),
        R("sim_tolmin", &S::sim_tolmin, 1e-6),
        R("mar_lameps", &S::mar_lameps, 0.01),
        R("mar_lammin", &S::mar_lammin, 1e-5),
        R("mar_lammax", &S::mar_lammax, 100000),
        R("mar_reptol", &S::mar_reptol, 0.001),
        R("mar_quickout", &S::mar_quickout, 1e-6),
        R("spa_reorder", &S::spa_reorder, 10),
        R("sens_eps", &S::sens_eps, 0.0001),
        T("gnucommand", &S::gnucommand, "gnuplot %s"),
        T("perlcommand", &S::perlcommand, "perl"),
        T("kesperl", &S::kesperl, "pkes"),
        T("oplibname", &S::oplibname, "opamp.lib"),
        Key{"gnuterm", GNUTERM},
        R("printtime", &S::printtime, 30),
        I("dsa_len", &S::dsa_len, 6),
        I("dsa_chainlen", &S::dsa_chainlen, 10),
        I("dsa_minm12", &S::dsa_minm12, 20),
        I("dsa_maxm", &S::dsa_maxm, 60),
        I("dsa_minm2", &S::dsa_minm2, 5),
        I("dsa_floatavg", &S::dsa_floatavg, 8),
        I("dsa_maxchains", &S::dsa_maxchains, 10000),
        R("dsa_q", &S::dsa_q, 0.5),
        R("dsa_chi0", &S::dsa_chi0, 0.9),
        R("dsa_delta", &S::dsa_delta, 0.1),
        R("dsa_eps", &S::dsa_eps, 0.001),
        R("dsa_reprint", &S::dsa_reprint, 0.99),
        I("crs_len", &S::crs_len, 10),
        I("crs_mmax", &S::crs_mmax, 5),
        I("crs_maxo1", &S::crs_maxo1, 200),
        I("crs_maxo2", &S::crs_maxo2, 200),
        I("crs_mintry", &S::crs_mintry, 100),
        R("crs_mfact", &S::crs_mfact, 0.3),
        R("crs_delta", &S::crs_delta, 0.1),
        R("crs_eps", &S::crs_eps, 0.003),
        R("crs_reprint", &S::crs_reprint, 0.98),
        I("crs_maxreject", &S::crs_maxreject, 10000),
        I("crs_evalfactor", &S::crs_evalfactor, 1000),
        R("cobyla_rho0", &S::cobyla_rho0, 0.5),
        R("cobyla_rho1", &S::cobyla_rho1, 0.0001),
        I("cobyla_maxfun", &S::cobyla_maxfun, 10000),
        R("cobyla2_ssqlim", &S::cobyla2_ssqlim, 1),
        R("marg_f0", &S::marg_f0, 0.01),
        R("marg_fdiv", &S::marg_fdiv, 2),
        R("marg_fmin", &S::marg_fmin, 1e-12),
        R("marg_step0", &S::marg_step0, 0.1),
        R("marg_dphi", &S::marg_dphi, 5),
        R("marg_ddb", &S::marg_ddb, 2),
        R("marg_safety", &S::marg_safety, 0.8),
        R("marg_minstep", &S::marg_minstep, 1e-9),
        R("marg_maxstep", &S::marg_maxstep, 0.3),
        R("marg_fmax", &S::marg_fmax, 1e11),
        R("marg_fprec", &S::marg_fprec, 1e-6),
        R("marg_endgain", &S::marg_endgain, -20),
        R("marg_endfreq", &S::marg_endfreq, 10),
        R("marg_phasetrackeps", &S::marg_phasetrackeps, 10),
        R("marg_gainzero", &S::marg_gainzero, 1e-20),
        I("marg_allocsize", &S::marg_allocsize, 100),
        R("eval_small", &S::eval_small, 0.001),
        R("eval_verysmall", &S::eval_verysmall, 1e-6),
        R("eval_veryverysmall", &S::eval_veryverysmall, 1e-13),
        R("eval_neg", &S::eval_neg, -1e-5),
        R("evec_small", &S::evec_small, 0.001),
        R("evec_nearone", &S::evec_nearone, 0.001),
        I("findroot_itmax", &S::findroot_itmax, 100),
        R("corr_strong", &S::corr_strong, 0.95),
        R("c0805_l", &S::c0805_l, 5e-9),
        R("c0805_c", &S::c0805_c, 1.3e-12),
        R("c0805_ra", &S::c0805_ra, -0.54),
        R("c0805_rb", &S::c0805_rb, -12.6),
        I("pt", &S::pt, 1),
        R("ps", &S::ps, 1),
        R("arrowlen", &S::arrowlen, 0.1),
        R("xextra", &S::xextra, 0.05),
        R("iir_minstab", &S::iir_minstab, 0.999),
        T("iir_internal_type", &S::iir_internal_type, "long double"),
        T("iir_interface_type", &S::iir_interface_type, "double"),
        I("iir_single", &S::iir_single, 1),
        I("iir_multi", &S::iir_multi, 1),
        I("iir_main", &S::iir_main, 1),
        I("iir_plotonly", &S::iir_plotonly, 1),
        I("rnd_mpf_prec", &S::rnd_mpf_prec, 2048),
        I("rnd_mpf_outprec", &S::rnd_mpf_outprec, 512),
        I("rnd_mpf_digits", &S::rnd_mpf_digits, 80),
        R("rnd_matexptol", &S::rnd_matexptol, 1e-150),
        R("rnd_logmin", &S::rnd_logmin, 1e-40),
        R("rnd_gaussj_small", &S::rnd_gaussj_small, 1e-300),
        I("rnd_matexp_maxit", &S::rnd_matexp_maxit, 3000),
        I("rnd_debug", &S::rnd_debug, 0),
        I("rnd_normalize1", &S::rnd_normalize1, 1),
        I("rnd_normalize2", &S::rnd_normalize2, 0),
        I("rnd_mathprec", &S::rnd_mathprec, 40),
        T("unisolvecommand", &S::unisolvecommand, "libmps"),
        I("vfitrandom", &S::vfitrandom, 0),
        I("maxpoints", &S::maxpoints, 10000000),
        I("csv", &S::csv, 0),
        I("maxr", &S::maxr, 10000),
        I("maxc", &S::maxc, 10000),
        I("maxl", &S::maxl, 10000),
        I("maxm", &S::maxm, 10000),
        I("maxtr", &S::maxtr, 10000),
        I("maxop", &S::maxop, 10000),
        I("maxnode", &S::maxnode, 10000),
    };
    return table;
}

// Case-insensitive test whether `line` begins with `key`; yields its length.
size_t keycmp(const char *line, const char *key)
{
    // A result of 0 means no match, which lets callers use the length as the condition. A line
    // shorter than the key fails at its ending NUL, so nothing is read past it.
    size_t n = strlen(key);
    return strncasecmp(line, key, n) == 0 ? n : 0;
}

const char *skip_blanks(const char *p)
{
    while (blank(*p))
        p++;
    return p;
}

// The name of the init file being read and the lines read from it, for
// the message about a NUL byte.
std::string g_init_name;
// Restarted by read_init_stream for each file and advanced by read_bounded_line. Lines inside a
// gnuterm block count too, since ri_gterm reads through the same read_line.
long g_init_line = 0;

// Reads one line of at most 510 characters, as the init file format has
// it; a longer line is fatal, naming its number.  False at end of file.
bool read_line(FILE *fp, std::string &line)
{
    // The limit leaves out the line end, which is still in `line` afterwards and is cut by
    // prepare.
    return read_bounded_line(fp, line, g_init_name, g_init_line, LINELEN - 2);
}

// Skips leading blanks and cuts the line at its first CR and its first LF.
// Returns false for a line to be ignored (empty, or a "#" comment).
bool prepare(std::string &line)
{
    line.erase(0, skip_blanks(line.c_str()) - line.c_str());
    // The line end has not been cut yet, so a blank line shows up here as a leading CR or LF. A
    // line that passes has at least one character left after the cut. Only a leading "#" makes a
    // comment here; one further along stays in the line for the value's reader to deal with.
    if (line.empty() || line[0] == '#' || line[0] == '\r' || line[0] == '\n')
        return false;
    // Everything from the first CR or LF on is dropped, whichever comes first: "ps 2\r\n" becomes
    // "ps 2", and so does "ps 2\rpt 3".
    size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos)
        line.erase(cut);
    return true;
}

// Reads a text value starting at `value`.  Returns false (and warns) for an
// unmatched quote, in which case the setting keeps its value.
bool ri_s(const std::string &line, const char *value, std::string &out)
{
    // A quoted value ends at the next quote of the same kind, and the text after that is ignored;
    // 'say "x"' therefore yields say "x". Without quotes the value is the whole rest of the line,
    // including trailing blanks and any "#". `out` is untouched when the result is false.
    value = skip_blanks(value);
    if (*value == '"' || *value == '\'') {
        const char *close = strchr(value + 1, *value);
        if (!close) {
            message1(*value == '\'' ? "Init file KES.INI: unmatched quote (') in line '%s'"
                                    : "Init file KES.INI: unmatched quote (\") in line '%s'",
                     line.c_str());
            return false;
        }
        // Holds for lines that came through read_line, whose limit is below LINELEN.
        KES_CHECK(close - value - 1 < LINELEN);
        out.assign(value + 1, close);
        return true;
    }
    // A missing value only draws a warning and is stored as an empty string. An explicit "" gives
    // the same value without the warning.
    if (*value == '\0')
        message1("Init file KES.INI: emtpy string in line '%s'", line.c_str());
    out = value;
    return true;
}

// Reads through atod, so SI suffixes and units work: "c0805_l 5nH" stores 5e-9. Text that is no
// number leaves the field as it was, but an unknown suffix or a number out of range ends the run
// inside atod.
void ri_d(const std::string &line, const char *value, double &field)
{
    // atod sets its result to 0 even when it finds no number, so it must not be given the field
    // directly.
    double x;
    std::string context = "Init file" + line;
    if (atod(value, &x, 0, context.c_str()) != 0) {
        message1("Init file KES.INI: Couldn't read number from\n'%s'\nDefault used", line.c_str());
        return;
    }
    field = x;
}

// Takes a plain decimal integer without SI suffixes. strtol stops at the first character that
// doesn't fit, and what follows is ignored, so "6 # chains" gives 6.
void ri_i(const std::string &line, const char *value, int &field)
{
    const char *p = skip_blanks(value);
    char *end = nullptr;
    errno = 0;
    long v = strtol(p, &end, 10);
    if (end == p) {
        message1("Init file KES.INI: Couldn't read integer from\n'%s'\nDefault used", line.c_str());
        return;
    }
    // Values beyond the range of int are clamped, not rejected: 3000000000 becomes 2147483647.
    // strtol itself stops at the limits of long, so longer digit strings end up at the same
    // bounds.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    field = static_cast<int>(v);
}

// Adds a marker to those already there. The default "#" from init_def takes one of the MAXCOMMENT
// places, and `ncomment` has to grow together with the list.
void readcomment(const std::string &line, const char *value)
{
    std::string marker;
    if (!ri_s(line, value, marker))
        return;
    if (in.ncomment >= MAXCOMMENT)
        gerror("reading init file: too many COMMENT lines");
    // ri_s accepts an empty value, so the ban on empty markers has to be enforced here.
    if (marker.empty())
        gerror1("line '%s': COMMENT with zero length", line.c_str());
    in.comment.push_back(marker);
    in.ncomment++;
}

// Reads a "gnuterm name" line and the block of lines up to "end".
void ri_gterm(FILE *fp, const char *rest)
{
    // Checked before the block is read, so one terminal too many ends the run at its first line.
    if (in.ngnuterm >= MAXGNUTERM)
        gerror("Too many gnuplot terminals");
    rest = skip_blanks(rest);
    if (*rest == '\0' || *rest == '#')
        gerror1("gnuplot terminal name expected in '%s'", rest);
    // `rest` points into the caller's line, so the name is copied here. The block is read into a
    // separate string and leaves the caller's line alone.
    GnuTerm term;
    term.name = rest;
    // Trailing blanks would make the name impossible to select.
    while (!term.name.empty() && blank(term.name.back()))
        term.name.pop_back();
    // These names, in any letter case, write to a file with suffix "ps" unless a "suffix" line in
    // the block replaces it. A set `tofile` also makes gp_pause leave out its pause line.
    static const char *const kPostScript[] = {"ps", "eps", "cps", "ceps"};
    for (const char *ps : kPostScript) {
        if (strcasecmp(term.name.c_str(), ps) == 0) {
            term.suffix = "ps";
            term.tofile = 1;
        }
    }
    std::string line;
    bool ended = false;
    while (read_line(fp, line)) {
        if (!prepare(line))
            continue;
        // Like the keys, "end" and "suffix" are matched as the start of a line in any letter case,
        // so no terminal command may begin with either word.
        if (keycmp(line.c_str(), "end")) {
            ended = true;
            break;
        }
        if (size_t n = keycmp(line.c_str(), "suffix")) {
            const char *s = skip_blanks(line.c_str() + n);
            if (*s == '\0' || *s == '#')
                gerror1("gnuplot suffix expected in '%s'", s);
            term.suffix = s;
            term.tofile = 1;
            continue;
        }
        // prepare has removed leading blanks and the line end, so the newline is put back to keep
        // one command per line. Empty lines and "#" lines don't reach the commands.
        term.commands += line + "\n";
    }
    // Without an "end" line the block has swallowed the rest of the file, including any keys
    // there. This is only a warning, and the terminal is stored all the same.
    if (!ended)
        message("Init file KES.INI: Gnuterm: 'END' missing");
    in.gnuterm.push_back(term);
    in.ngnuterm++;
}

}  // namespace

// Has to run before read_init_stream, which changes only what the file names. Resetting the whole
// structure first also drops markers and terminals from an earlier read, so they don't pile up.
void init_def()
{
    in = Settings();
    for (const Key &k : keys()) {
        switch (k.type) {
        case REAL: in.*k.real = k.real_default; break;
        case INTEGER: in.*k.integer = k.integer_default; break;
        case TEXT: in.*k.text = k.text_default; break;
        default: break;
        }
    }
    in.comment = {"#"};
    in.ncomment = 1;
    in.gnuterm.clear();
    in.ngnuterm = 0;
}

// Applies the lines in order on top of the current settings: a repeated key overwrites its value,
// while "comment" and "gnuterm" lines add up. The caller keeps ownership of `fp`.
void read_init_stream(FILE *fp, const std::string &name)
{
    g_init_name = name;
    g_init_line = 0;
    std::string line;
    while (read_line(fp, line)) {
        if (!prepare(line))
            continue;
        const Key *match = nullptr;
        size_t n = 0;
        for (const Key &k : keys()) {
            // No blank is required after the key: "ps2" matches "ps" with length 2 and leaves "2"
            // as the value.
            if ((n = keycmp(line.c_str(), k.name))) {
                match = &k;
                break;
            }
        }
        if (!match) {
            message1("Init file KES.INI: input line '%s': missing keyword", line.c_str());
            continue;
        }
        // Points into `line`, so it is valid only until the next read_line into that string.
        const char *value = line.c_str() + n;
        switch (match->type) {
        case REAL: ri_d(line, value, in.*match->real); break;
        case INTEGER: ri_i(line, value, in.*match->integer); break;
        case TEXT: {
            std::string text;
            if (ri_s(line, value, text))
                in.*match->text = text;
            break;
        }
        case COMMENT: readcomment(line, value); break;
        case GNUTERM: ri_gterm(fp, value); break;
        }
    }
    // Done after the last line so that the order of the two keys doesn't matter. As iir_main
    // defaults to 1, "iir_multi 0" has an effect only together with "iir_main 0".
    if (in.iir_main)
        in.iir_multi = 1;
}

void read_init()
{
    init_def();
    std::string path;
    FILE *fp = open_file_with_autopath(opt.initfile, "ZEMLO_DIR", &path);
    // Uses the path where the file was found, which differs from opt.initfile when the search
    // located it in another folder. Messages about its lines name the same path.
    protect_file(path, "init file");
    read_init_stream(fp, path);
    fclose(fp);
}

// Tries `name` as given, then the folders in the variable or, if that is unset, kDataDir. It never
// returns null, because failure ends in gerror1. The caller must close the file, and `found` may
// be null.
FILE *open_file_with_autopath(const std::string &name, const char *envvar, std::string *found)
{
    FILE *fp = fopen(name.c_str(), "r");
    std::string path = name;
    if (!fp) {
        const char *dirs = getenv(envvar);
        // A variable that is set but empty still counts as set: the loop finds no folder to try,
        // kDataDir is not consulted, and the run ends.
        if (dirs) {
            std::string list = dirs;
            size_t start = 0;
            while (!fp && start <= list.size()) {
                size_t colon = list.find(':', start);
                if (colon == std::string::npos)
                    colon = list.size();
                std::string dir = list.substr(start, colon - start);
                // Must advance before the `continue` below, or an empty entry would repeat
                // forever. For "a:b" the start goes 0, 2, 4 and the loop ends, having tried "a"
                // and "b".
                start = colon + 1;
                if (dir.empty())
                    continue;  // the working directory was tried first
                path = dir + "/" + name;
                fp = fopen(path.c_str(), "r");
            }
            if (!fp) {
                // `path` holds the last candidate tried, so the next message adds the whole search
                // path.
                message1("Couldn't open file '%s'.", path.c_str());
                message2("Searchpath is %s=%s", envvar, dirs);
                gerror1("cannot open '%s'", name.c_str());
            }
        } else {
            path = std::string(kDataDir) + "/" + name;
            fp = fopen(path.c_str(), "r");
            if (!fp) {
                message2("Couldn't open file '%s'. Consider setting %s", path.c_str(), envvar);
                gerror1("cannot open '%s'", name.c_str());
            }
        }
    }
    message2("Path to %s is %s", name.c_str(), path.c_str());
    if (found)
        *found = path;
    return fp;
}
