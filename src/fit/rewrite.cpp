// Rewriting the input file with the fitted values; the intermediate result
// file of a long fit.
#include "fit/rewrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "root/root_record.h"

namespace {

// Both names are appended to the input's own folder, so the final rename stays within one
// directory.
const char *const kTempName = "_rewrite.tmp";
const char *const kSavedName = "_saved.kes";

bool same_text(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Compares a prefix without regard to case and does not ask for a word end: "rparam" also begins
// with "r". The order of the tests in replace therefore matters. A text shorter than the prefix
// does not match.
bool begins(const std::string &text, size_t pos, const char *prefix)
{
    return strncasecmp(text.c_str() + pos, prefix, strlen(prefix)) == 0;
}

// The folder part of a path, with its "/", or "" for a bare name.
std::string folder_of(const std::string &path)
{
    // "runs/x.kes" gives "runs/", and "x.kes" gives "", so a file name can be appended to the
    // result directly.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A file that cannot be opened gives an empty text, which rewrites_itself then answers with false.
std::string file_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// True when the text has a line "rewrite same" or "rewrite samebetter"
// (any letter case, comments after "#" ignored).
bool rewrites_itself(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Without a "#", find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword, target, more;
        // Exactly two words are accepted: "rewrite same # note" counts, "rewrite same x" does not.
        if (!(words >> keyword >> target) || words >> more)
            continue;
        if (same_text(keyword, "rewrite") &&
            (same_text(target, "same") || same_text(target, "samebetter")))
            return true;
    }
    return false;
}

bool ends_with_nocase(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Whether a file can be created in `folder` ("" the working directory):
// tried, since permissions alone do not tell (a privileged user, a
// read-only file system).
bool folder_writable(const std::string &folder)
{
    std::string probe = folder + strf(".kes_probe_%ld", static_cast<long>(getpid()));
    // O_EXCL refuses an existing file, so the probe can neither open nor later unlink something
    // that was there before. The process id keeps simultaneous runs apart.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool is_same_mode(const std::string &target, const std::string &inpath)
{
    return same_text(target, "same") || same_text(target, "samebetter") ||
           same_file(target, inpath);
}

// Writes `text` completely into the file `path` (created, or emptied) and
// forces it to the disk; with `mode` >= 0 the file gets those permissions.
// False (and the file removed) on any failure; fatal when `path` is a file
// the run reads (check_output_file).
bool write_durably(const std::string &path, const std::string &text, int mode = -1)
{
    // This check has to come before open, because O_TRUNC empties an existing file at once.
    check_output_file(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    // The mode given to open is cut by the umask, so the wanted permissions are set explicitly.
    // EPERM is tolerated: a file whose permissions may not be changed is still written.
    bool ok = mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0 || errno == EPERM;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may accept only part of the text, so the loop continues at done. An interrupted
        // call is repeated, and a return of 0 counts as failure, which keeps the loop from running
        // forever.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed. Its own error also makes the result false.
    ok = close(fd) == 0 && ok;
    if (!ok)
        unlink(path.c_str());
    return ok;
}

// Searches linearly without regard to case and returns the first match as an index, or NOTFOUND.
// It works for any table whose entries have a name member.
template <class Table>
int find(const Table &table, const std::string &name)
{
    for (size_t i = 0; i < table.size(); i++)
        if (strcasecmp(table[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return NOTFOUND;
}

// The element name of a line: the first word after the keyword letters
// (`keylen` characters).  A line without one is fatal.
std::string element_name(const std::string &line, size_t keylen)
{
    // The keyword and the name may be joined: with keylen 1, "r1 10k" and "r 1 10k" both give "1".
    // The std::min prevents substr from throwing on a line shorter than the keyword.
    std::istringstream words(line.substr(std::min(keylen, line.size())));
    std::string name;
    if (!(words >> name)) {
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        gerror1("input line '%s':\n rewrite failed", shown.c_str());
    }
    return name;
}

// Builds one line with all parameters, fitted or not, since the new line replaces the old one
// entirely. A pole or zero gets its q only when its d is 2: with d = 1, pole 0 adds just
// "pole0:f=...".
std::string opamp_text(const OpAmp &op)
{
    std::string s = strf("op %s %s %s %s %s gbw=%s a0=%s un=%s uc=%s in=%s ic=%s delay=%s "
                         "umax=%s imax=%s sr=%s ",
                         op.name.c_str(), op.type.c_str(), nodeprint(op.nodep).c_str(),
                         nodeprint(op.nodem).c_str(), nodeprint(op.nodeo).c_str(),
                         xxform(op.gbw).c_str(), xxform(op.a0).c_str(), xxform(op.un).c_str(),
                         xxform(op.uc).c_str(), xxform(op.in).c_str(), xxform(op.ic).c_str(),
                         xxform(op.delay).c_str(), xxform(op.umax).c_str(),
                         xxform(op.imax).c_str(), xxform(op.sr).c_str());
    for (int k = 0; k < op.npole; k++) {
        s += strf("pole%d:f=%s ", k, xxform(op.pole[k].f).c_str());
        if (op.pole[k].d == 2)
            s += strf("pole%d:q=%s ", k, xxform(op.pole[k].q).c_str());
    }
    for (int k = 0; k < op.nzero; k++) {
        s += strf("zero%d:f=%s ", k, xxform(op.zero[k].f).c_str());
        if (op.zero[k].d == 2)
            s += strf("zero%d:q=%s ", k, xxform(op.zero[k].q).c_str());
    }
    return s;
}

// The element writers end in a blank, because rewrite appends "### fitted" and lastbest only a
// line break to the same text.
std::string resistor_text(const Resistor &r)
{
    return strf("r %s %s %s %s ", r.name.c_str(), xxform(r.value).c_str(),
                nodeprint(r.node1).c_str(), nodeprint(r.node2).c_str());
}

std::string capacitor_text(const Capacitor &c)
{
    // Model 4 is written with the keyword "c0805", the same prefix that rew_c recognises when it
    // reads the line.
    return strf("c%s %s %s %s %s ", c.model == 4 ? "0805" : "", c.name.c_str(),
                xxform(c.value).c_str(), nodeprint(c.node1).c_str(), nodeprint(c.node2).c_str());
}

std::string inductor_text(const Inductor &l)
{
    return strf("l %s %s %s %s ", l.name.c_str(), xxform(l.value).c_str(),
                nodeprint(l.node1).c_str(), nodeprint(l.node2).c_str());
}

std::string mutual_text(const MutualInductance &m)
{
    // The coils are stored as indices into circ.llist and written by name; at() throws if an index
    // lies outside the list.
    return strf("m %s %s %s %s ", m.name.c_str(), xxform(m.k).c_str(),
                circ.llist.at(m.coil1).name.c_str(), circ.llist.at(m.coil2).name.c_str());
}

std::string tline_text(const TransmissionLine &t)
{
    return strf("tr %s %s %s %s %s %s %s %s %s %s %s ", t.name.c_str(), xxform(t.len).c_str(),
                xxform(t.z0).c_str(), xxform(t.c).c_str(), xxform(t.r).c_str(),
                xxform(t.g).c_str(), xxform(t.fg).c_str(), nodeprint(t.node1).c_str(),
                nodeprint(t.node2).c_str(), nodeprint(t.node3).c_str(),
                nodeprint(t.node4).c_str());
}

// "pole f " or "pole f q " of a root-mode entry (kind "pole" or "zero").
std::string root_entry_text(const char *kind, const PoleZero &pz)
{
    // The sign is kept apart from f and multiplied back in here, so sign -1 with f = 100 is
    // written as -100. A d other than 1 or 2 has no text form and is fatal.
    if (pz.d == 1)
        return strf("%s %s ", kind, xxform(pz.sign * pz.f).c_str());
    if (pz.d == 2)
        return strf("%s %s %s ", kind, xxform(pz.sign * pz.f).c_str(), xxform(pz.q).c_str());
    gerror(strcmp(kind, "pole") == 0 ? "rew_pole:pzp->d" : "rew_zero:pzp->d");
}

// The writers of the fitted lines: each gets the input line after its
// leading blanks and appends the replacement to `out`; false when the line
// is to be copied unchanged.
class Rewriter {
public:
    std::string out;

    // The pattern of the element writers: find the element by the name on the line, return false
    // if it is not a fit parameter, else append its current values. A name that is not in the
    // table is fatal here.
    bool rew_r(const std::string &line)
    {
        int i = find(circ.rlist, element_name(line, 1));
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.rlist[i].param)
            return false;
        out += resistor_text(circ.rlist[i]) + "### fitted\n";
        return true;
    }

    bool rew_c(const std::string &line)
    {
        // The longer keyword must be recognised first: with keylen 1, the line "c0805 x 1n" would
        // yield the name "0805" instead of "x".
        const bool chip = begins(line, 0, "c0805");
        const std::string name = element_name(line, chip ? 5 : 1);
        int i = find(circ.clist, name);
        if (i == NOTFOUND) {
            // Unlike the other element writers, an unknown capacitor is only reported on stderr
            // and its line copied.
            fprintf(stderr, "rew_c: '%s' not found\n", name.c_str());
            return false;
        }
        if (!circ.clist[i].param)
            return false;
        out += capacitor_text(circ.clist[i]) + "### fitted\n";
        return true;
    }

    bool rew_l(const std::string &line)
    {
        int i = find(circ.llist, element_name(line, 1));
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.llist[i].param)
            return false;
        out += inductor_text(circ.llist[i]) + "### fitted\n";
        return true;
    }

    bool rew_m(const std::string &line)
    {
        int i = find(circ.mlist, element_name(line, 1));
        if (i == NOTFOUND)
            gerror("found");
        if (!circ.mlist[i].param)
            return false;
        out += mutual_text(circ.mlist[i]) + "### fitted\n";
        return true;
    }

    bool rew_tr(const std::string &line)
    {
        int i = find(circ.trlist, element_name(line, 2));
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.trlist[i].param)
            return false;
        out += tline_text(circ.trlist[i]) + "### fitted\n";
        return true;
    }

    bool rew_op(const std::string &line)
    {
        std::string name = element_name(line, 2);
        // The name ends at a colon: "op u1:x" looks up "u1". Without a colon the whole word is
        // used.
        name = name.substr(0, name.find(':'));
        int i = find(circ.oplist, name);
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.oplist[i].param)
            return false;
        out += opamp_text(circ.oplist[i]) + " ### fitted\n";
        return true;
    }

    // Pole lines are matched by position, not by name: the first one belongs to root.pole[0], the
    // second to root.pole[1]. The counter must advance before the par test, otherwise a pole that
    // is not fitted would shift all later ones. More pole lines than root.npole fail the check.
    bool rew_pole(const std::string &)
    {
        KES_CHECK(ipole >= 0 && ipole < root.npole);
        const int k = ipole++;
        if (!root.pole[k].par)
            return false;
        out += root_entry_text("pole", root.pole[k]) + strf(" ### fitted (name = pole%d)\n", k);
        return true;
    }

    // Counts zeros separately from poles, so the two kinds of line may be mixed in the input as
    // long as each kind keeps its own order.
    bool rew_zero(const std::string &)
    {
        KES_CHECK(izero >= 0 && izero < root.nzero);
        const int k = izero++;
        if (!root.zero[k].par)
            return false;
        out += root_entry_text("zero", root.zero[k]) + strf(" ### fitted (name = zero%d)\n", k);
        return true;
    }

    bool rew_factor(const std::string &)
    {
        double value;
        // Circuit mode is asked first and takes its factor from circ; root mode takes it from
        // root. In both the sign is stored separately, so sign -1 with factor 2 is written as -2.
        if (circ.cmode) {
            if (!circ.factorpar)
                return false;
            value = circ.factorsign * circ.factor;
        } else if (root.rmode) {
            if (!root.factorpar)
                return false;
            value = root.factorsign * root.factor;
        } else {
            gerror("rew_factor");
        }
        out += strf("factor %s ", xxform(value).c_str()) + " ### fitted\n";
        return true;
    }

    bool rew_delay(const std::string &)
    {
        if (!root.delaypar)
            return false;
        out += strf("delay %s ", xxform(root.delay).c_str()) + " ### fitted\n";
        return true;
    }

    bool rew_ffactor(const std::string &)
    {
        if (!root.ffactorpar)
            return false;
        out += strf("ffactor %s ", xxform(root.ffactor).c_str()) + " ### fitted\n";
        return true;
    }

    bool rew_ab(const std::string &line)
    {
        const char c = line[0];
        KES_CHECK(c == 'a' || c == 'A' || c == 'b' || c == 'B');
        const bool a = c == 'a' || c == 'A';
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        // Blanks between letter and index are allowed: "a2 1.5" and "a 2 1.5" both give k = 2.
        const char *digits = line.c_str() + 1;
        while (*digits == ' ' || *digits == '\t')
            digits++;
        char *end = nullptr;
        // strtol reports overflow only through errno and leaves it alone on success, so an old
        // value has to be cleared first.
        errno = 0;
        long k = strtol(digits, &end, 10);
        // No digit was consumed, so the line has no index at all.
        if (end == digits)
            gerror1("rewrite error in %s", shown.c_str());
        // The index is checked before it reaches the arrays. With root.na = 3, the values 0 to 2
        // pass for "a" and 3 is fatal.
        if (errno == ERANGE || k < 0 || k >= (a ? root.na : root.nb))
            gerror1("rewrite error in %s (index)", shown.c_str());
        const uint16_t flag = a ? root.aflag[k] : root.bflag[k];
        if (!(flag & kCoefParam))
            return false;
        const double value = a ? root.a[k] : root.b[k];
        const char *letter = a ? "a" : "b";
        // A rounded coefficient is written as its fraction, with the decimal value behind "#" for
        // the reader: numerator 1 and denominator 3 at k = 2 give "a2 1/3 # ...". Otherwise 20
        // significant digits are printed, more than the 17 that a double needs to be read back
        // unchanged.
        if (flag & kCoefFraction)
            out += strf("%s%ld %d/%d # %s ### fitted\n", letter, k, a ? root.anum[k] : root.bnum[k],
                        a ? root.aden[k] : root.bden[k], xxform(value).c_str());
        else
            out += strf("%s%ld %30.20g ### fitted\n", letter, k, value);
        return true;
    }

    // Fitted coefficients that no input line gave, then the text lines the
    // coefficient rounding left.
    void rew_ab_end()
    {
        bool warned = false;
        for (int set = 0; set < 2; set++) {
            const bool a = set == 0;
            const int n = a ? root.na : root.nb;
            for (int k = 0; k < n; k++) {
                const uint16_t flag = a ? root.aflag[k] : root.bflag[k];
                // Coefficients with kCoefSet are left to rew_ab, which handles them at their own
                // lines; writing them here as well would give them twice.
                if (!(flag & kCoefParam) || (flag & kCoefSet))
                    continue;
                // The warning is written once, ahead of the first such coefficient, and not at all
                // when there is none.
                if (!warned) {
                    out += "### WARNING: Parameters below were not in input file; check "
                           "instruction order\n";
                    warned = true;
                }
                const double value = a ? root.a[k] : root.b[k];
                const char *letter = a ? "a" : "b";
                if (flag & kCoefFraction)
                    out += strf("%s%d %d/%d # %s ### fitted\n", letter, k,
                                a ? root.anum[k] : root.bnum[k], a ? root.aden[k] : root.bden[k],
                                xxform(value).c_str());
                else
                    out += strf("%s%d %s ### fitted (not in input file)\n", letter, k,
                                xxform(value).c_str());
            }
        }
        for (const std::string &extra : root.extra)
            out += strf("# %s\n", extra.c_str());
    }

    // One input line: replaced by its writer, or copied.
    void line(const std::string &raw)
    {
        // On a line of blanks find_first_not_of returns npos, which std::min turns into the line
        // length, so substr yields an empty text. Copied lines keep their indentation because raw
        // is appended; replaced lines lose it.
        const size_t start = std::min(raw.find_first_not_of(" \t"), raw.size());
        const std::string l = raw.substr(start);
        if (!replace(l))
            out += raw;
    }

private:
    // The counters run over one pass of the input, so each pass needs a new Rewriter and must
    // present the lines in file order.
    int ipole = 0, izero = 0;

    // A sweep that the data file set is written out, so that the rewritten
    // file does not depend on it.  It goes before the fit line: after it,
    // the data would already have set the sweep and the line would only
    // draw a warning.
    void freq_from_data()
    {
        if (!circ.fit || circ.fsource != 2)
            return;
        out += strf("freq %s %s %s %d ### from data file\n", circ.ftype == 2 ? "log" : "lin",
                    xform(circ.fmin).c_str(), xform(circ.fmax).c_str(), circ.fsteps);
    }

    // Chooses the writer by prefix, so longer keywords must be tested before the short ones they
    // begin with. Tested after "r", "rparam" would be taken for a resistor named "param" and end
    // the run as not found.
    bool replace(const std::string &l)
    {
        if (begins(l, 0, "rparam") || begins(l, 0, "rewrite") || begins(l, 0, "rndgen"))
            return false;
        if (begins(l, 0, "r"))
            return rew_r(l);
        // Has to precede the "c" test, which would look for a capacitor named "file".
        if (begins(l, 0, "cfile"))
            return false;
        if (begins(l, 0, "c"))
            return rew_c(l);
        if (begins(l, 0, "l"))
            return rew_l(l);
        if (begins(l, 0, "tr"))
            return rew_tr(l);
        if (begins(l, 0, "m")) {
            // These keywords share their first letter with the mutual inductances. Without the
            // list, "margin" would be looked up as the element "argin", which is fatal in rew_m. A
            // new keyword in "m" has to be added here.
            static const char *const kNotMutual[] = {"margin",    "maxinput",  "mininput",
                                                     "maxsignal", "minsignal", "minmargin",
                                                     "mininputnoise", "minnoise"};
            for (const char *k : kNotMutual)
                if (begins(l, 0, k))
                    return false;
            return rew_m(l);
        }
        // Both begin with "op" and would otherwise be read as op amps named "diff" and "stab".
        if (begins(l, 0, "opdiff") || begins(l, 0, "opstab"))
            return false;
        if (begins(l, 0, "op"))
            return rew_op(l);
        if (begins(l, 0, "pole"))
            return rew_pole(l);
        if (begins(l, 0, "zero"))
            return rew_zero(l);
        if (begins(l, 0, "delay"))
            return rew_delay(l);
        if (begins(l, 0, "factor"))
            return rew_factor(l);
        if (begins(l, 0, "ffactor"))
            return rew_ffactor(l);
        // Every line that starts with either letter ends up here, and rew_ab makes it fatal when
        // no index follows.
        if (begins(l, 0, "a") || begins(l, 0, "b"))
            return rew_ab(l);
        // The sweep goes into out now and the fit line follows it, because the false below makes
        // the caller copy that line afterwards.
        if (begins(l, 0, "fit"))
            freq_from_data();
        // Whatever has no writer, such as comments and empty lines, is copied as it is.
        return false;
    }
};

// The banner of the report as "#" lines, as the top of a new target.
std::string banner_lines(FILE *report)
{
    // One "#" opens the text and another follows each line break, so "x\ny\n" becomes "#x\n#y\n#".
    // The last "#" is left open for the line that rewrite appends.
    std::string s = "#";
    // The position is restored at the end so that later output to the report continues where it
    // stopped. If ftell fails, the position goes back to the start.
    long pos = ftell(report);
    rewind(report);
    int c;
    while ((c = getc(report)) != EOF) {
        s += static_cast<char>(c);
        if (c == '\n')
            s += '#';
    }
    fseek(report, pos < 0 ? 0 : pos, SEEK_SET);
    return s;
}

std::string read_all(FILE *file)
{
    // Reads from the start wherever the stream stands, and leaves it at the end.
    rewind(file);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file)) > 0)
        s.append(buf, n);
    // A read error must be fatal: a text cut short would otherwise replace the complete input.
    if (ferror(file))
        gerror("rewrite: cannot read the input file");
    return s;
}

// The rewritten text of the whole input.
std::string rewritten(FILE *infile)
{
    Rewriter w;
    std::istringstream lines(read_all(infile));
    std::string raw;
    while (std::getline(lines, raw)) {
        // getline drops the line break, and eof is set only when the last line had none. So "a\nb"
        // comes out again without a final line break.
        if (!lines.eof())
            raw += '\n';
        w.line(raw);
    }
    // Runs after all lines, as the remaining coefficients and rounding notes belong at the end.
    if (root.na > 0 || root.nb > 0)
        w.rew_ab_end();
    return w.out;
}

// Replaces the input by `text`: the new text goes completely to the temp
// file first, the previous input to the saved copy, and only then the new
// text takes the input's name.
void replace_input(const std::string &text, const std::string &inpath)
{
    const std::string folder = folder_of(inpath);
    const std::string temp = folder + kTempName;
    const std::string saved = saved_name(inpath);
    printf("Replacing fitted parameters in input file '%s'.\n Original saved as '%s'.\n",
           inpath.c_str(), saved.c_str());
    fflush(stdout);

    struct stat st;
    // The permission bits of the input are passed on to the temp file and the saved copy, so the
    // replaced input keeps them. If stat fails, -1 leaves the defaults of a new file.
    const int mode = stat(inpath.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    if (!write_durably(temp, text, mode))
        gerror2("cannot open rewrite file %s (%s)", temp.c_str(), strerror(errno));

    // The original stays under its own name until the new text replaces it
    // in one step, so the input is never missing.
    std::ifstream original(inpath, std::ios::binary);
    std::stringstream copy;
    copy << original.rdbuf();
    // The stream test catches an input that could not be opened. On either failure the function
    // stops before the rename, and the temp file stays so that the fitted values are not lost.
    if (!original || !write_durably(saved, copy.str(), mode)) {
        message2("'copy %s %s' failed", inpath.c_str(), saved.c_str());
        message2("the input file '%s' is unchanged; the rewritten input is in '%s'",
                 inpath.c_str(), temp.c_str());
        return;
    }
    // POSIX rename replaces the old file atomically: another process sees either the old text or
    // the new one, never a part.
    if (rename(temp.c_str(), inpath.c_str()) != 0) {
        message2("'rename %s %s' failed", temp.c_str(), inpath.c_str());
        message(strf("the input file '%s' is unchanged (also saved as '%s'); the rewritten "
                     "input is in '%s'",
                     inpath.c_str(), saved.c_str(), temp.c_str()));
    }
}

}  // namespace

// Chooses the name of the saved copy. For "in.kes" it is "_saved.kes", but "in_saved.kes" when
// another .kes file in the folder also rewrites itself; with the common name, each of them would
// overwrite the other's original. A folder that cannot be listed gives the common name.
std::string saved_name(const std::string &inpath)
{
    const std::string folder = folder_of(inpath);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    bool shared = false;
    if (dir) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            const std::string path = folder + name;
            // Saved copies are skipped because they hold the same "rewrite same" line as their
            // original and would make the folder look shared. The input itself is skipped by file
            // identity, not by spelling.
            if (!ends_with_nocase(name, ".kes") || ends_with_nocase(name, kSavedName) ||
                same_file(path, inpath))
                continue;
            struct stat st;
            // Only regular files are read; opening a named pipe, for instance, could block the
            // run.
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (rewrites_itself(file_text(path))) {
                shared = true;
                break;
            }
        }
        closedir(dir);
    }
    if (!shared)
        return folder + kSavedName;
    // Takes the bare file name and cuts the four characters of ".kes", since kSavedName brings its
    // own extension. A name with another extension is kept whole.
    std::string stem = inpath.substr(folder.size());
    if (ends_with_nocase(stem, ".kes"))
        stem.resize(stem.size() - 4);
    return folder + stem + kSavedName;
}

// Tests in advance what rewrite will need: the output names and a writable folder. Any failure is
// fatal. Nothing is left behind, as folder_writable removes its probe. Without a fit there is
// nothing to test, since rewrite then skips its work.
void rewrite_check(const std::string &inpath, const std::vector<std::string> &keep)
{
    if (!circ.rewrite || !circ.fit)
        return;
    const std::string &target = circ.rwfile;
    // This mode writes two files beside the input, the temp file and the saved copy, so both names
    // are checked rather than the target word.
    if (is_same_mode(target, inpath)) {
        const std::string folder = folder_of(inpath);
        if (!folder_writable(folder))
            gerror2("rewrite %s: cannot write in the folder of '%s'", target.c_str(),
                    inpath.c_str());
        check_output_file(folder + kTempName);
        check_output_file(saved_name(inpath));
        return;
    }
    check_output_file(target);
    // Empty entries stand for no file and are skipped; same_file compares the others with the
    // target.
    for (const std::string &k : keep)
        if (!k.empty() && same_file(target, k))
            gerror1("rewrite file '%s' would overwrite a file of the run", target.c_str());
    if (!folder_writable(folder_of(target)))
        gerror1("cannot open rewrite file %s", target.c_str());
}

// Reduces the target to "same" or a file name, builds the whole new text, and only then opens an
// output. An error raised by one of the line writers therefore leaves the input and the target
// untouched.
void rewrite(FILE *infile, FILE *report, const std::string &inpath)
{
    if (!circ.fit) {
        message("rewrite skipped, because no fit");
        return;
    }
    std::string target = circ.rwfile;
    // A target that is the input under its own name is turned into "same", which keeps a saved
    // copy; writing to it directly would empty the original first.
    if (!same_text(target, "same") && !same_text(target, "samebetter") &&
        same_file(target, inpath)) {
        message("'rewrite' found identical filename. Please use 'rewrite same'.");
        target = "same";
    }
    if (same_text(target, "samebetter")) {
        // A smaller objective is better, and an equal one counts as no improvement: 2.5 at both
        // start and end leaves the input as it is.
        if (pfinal.f >= pstart.f) {
            message("rewrite skipped because no improvement");
            return;
        }
        target = "same";
    }
    const std::string text = rewritten(infile);
    if (same_text(target, "same")) {
        replace_input(text, inpath);
        return;
    }
    printf("Rewriting input file with fitted parameters to '%s'\n", target.c_str());
    fflush(stdout);
    // The report banner ends in an open "#", which turns the following sentence into a comment
    // line.
    const std::string whole =
        banner_lines(report) + "Rewritten input file with fitted parameters\n#\n" + text;
    if (!write_durably(target, whole))
        gerror1("cannot open rewrite file %s", target.c_str());
}

// Writes the intermediate result. Only the objective and the noise in the heading come from point;
// the parameter values are read from circ and root, so these must already hold the values of that
// point when it is called.
void lastbest(const FitPoint &point)
{
    KES_CHECK(circ.fit);
    const std::string name = opt.basename + ".tmp";
    time_t now = time(nullptr);
    char timebuf[64];
    // The text from ctime_r ends in a line break, so the substitute carries one too; without it
    // the next heading would run on in the same line.
    const char *t = ctime_r(&now, timebuf) ? timebuf : "unknown time\n";
    std::string s = strf("# '%s' written at %s", name.c_str(), t);
    if (circ.cmode && ke.minnoise)
        s += strf("# ssq = %g rms = %s\n", point.f, uform(point.rmsnoise).c_str());
    else
        s += strf("# ssq = %g\n", point.f);
    if (circ.cmode) {
        for (const Resistor &r : circ.rlist)
            if (r.param)
                s += resistor_text(r) + "\n";
        for (const Inductor &l : circ.llist)
            if (l.param)
                s += inductor_text(l) + "\n";
        for (const Capacitor &c : circ.clist)
            if (c.param)
                s += capacitor_text(c) + "\n";
        for (const TransmissionLine &t : circ.trlist)
            if (t.param)
                s += tline_text(t) + "\n";
        for (const MutualInductance &m : circ.mlist)
            if (m.param)
                s += mutual_text(m) + "\n";
        for (const OpAmp &op : circ.oplist)
            if (op.param)
                s += opamp_text(op) + "\n";
        if (circ.factorpar)
            s += strf("factor %s ", xxform(circ.factorsign * circ.factor).c_str()) + "\n";
    } else if (root.rmode) {
        // The names in the comments count all poles, fitted or not, so they agree with those
        // rew_pole writes.
        for (int k = 0; k < root.npole; k++)
            if (root.pole[k].par)
                s += root_entry_text("pole", root.pole[k]) + strf(" # (name = pole%d)\n", k);
        for (int k = 0; k < root.nzero; k++)
            if (root.zero[k].par)
                s += root_entry_text("zero", root.zero[k]) + strf(" # (name = zero%d)\n", k);
        if (root.factorpar)
            s += strf("factor %s ", xxform(root.factorsign * root.factor).c_str()) + "\n";
        if (root.ffactorpar)
            s += strf("ffactor %s ", xxform(root.ffactor).c_str()) + "\n";
        if (root.delaypar)
            s += strf("delay %s ", xxform(root.delay).c_str()) + "\n";
    } else {
        gerror("lastbest: neither cmode nor rmode");
    }
    // The write is tried on each call and replaces the previous result, but a failure is reported
    // only once: lastbestfail remembers it, and the fit goes on without the file.
    if (!write_durably(name, s) && !ke.lastbestfail) {
        ke.lastbestfail = 1;
        message1("cannot open 'lastbest' file %s", name.c_str());
    }
}
