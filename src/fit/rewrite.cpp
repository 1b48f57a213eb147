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
#include <set>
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
#include "common/original_input.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "root/root_record.h"

namespace {

// The tail of every name saved_name builds: used bare in the input's folder, or put behind the
// input's stem. The folder scan there also skips files with this ending, so an earlier saved copy,
// which still holds its "rewrite same" line, does not count as another input.
const char *const kSavedName = "_saved.kes";

bool same_text(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Compares no more than the prefix's length, so begins("rparam 1", 0, "r") is true just as with
// "rparam". Callers that tell keywords apart must therefore test the longer one first. A text
// shorter than the prefix does not match, since its terminating zero differs. `pos` must not lie
// beyond the end of the text.
bool begins(const std::string &text, size_t pos, const char *prefix)
{
    return strncasecmp(text.c_str() + pos, prefix, strlen(prefix)) == 0;
}

// The folder part of a path, with its "/", or "" for a bare name.
std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A file that cannot be opened gives an empty text rather than an error, so the folder scan in
// saved_name treats it as one that does not rewrite itself.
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
        // Without a "#" find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword, target, more;
        // Exactly two words must be left: with one the extraction of `target` fails, with three
        // `more` is filled, and both skip the line. "rewrite same # note" counts, "rewrite same x"
        // does not.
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
    // O_EXCL makes the open fail if the name already exists, so the unlink below can remove no
    // file but the one created here.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// A target that names the input file itself counts like "same". rewrite() makes the same
// substitution, so rewrite_check tests the path that rewrite() will take.
bool is_same_mode(const std::string &target, const std::string &inpath)
{
    return same_text(target, "same") || same_text(target, "samebetter") ||
           same_file(target, inpath);
}

// Gives the index of the first entry whose name matches in any letter case, or NOTFOUND. The
// writers use that index both to read the model and as the key in `written`, so it has to stay the
// position in the table.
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
    // The blank after the keyword is optional: with keylen 1, "r r1 50 1 2" gives "r1" and "r1 50
    // 1 2" gives "1". The min is needed because substr throws when its start lies beyond the end
    // of the line.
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

// Writes the full parameter set from the model, whether or not the input line named each one. The
// text ends in a blank and has no newline, as with the other *_text functions, so that the caller
// can add its own comment and line end.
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
    // Entries are numbered from 0, and q is added for those with d == 2. An op amp with npole = 1
    // and d == 2 gives "pole0:f=... pole0:q=... ".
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

std::string resistor_text(const Resistor &r)
{
    return strf("r %s %s %s %s ", r.name.c_str(), xxform(r.value).c_str(),
                nodeprint(r.node1).c_str(), nodeprint(r.node2).c_str());
}

// Model 4 is written with the keyword "c0805", which is the form rew_c recognises when such a line
// is read again; every other model gets the plain "c".
std::string capacitor_text(const Capacitor &c)
{
    return strf("c%s %s %s %s %s ", c.model == 4 ? "0805" : "", c.name.c_str(),
                xxform(c.value).c_str(), nodeprint(c.node1).c_str(), nodeprint(c.node2).c_str());
}

std::string inductor_text(const Inductor &l)
{
    return strf("l %s %s %s %s ", l.name.c_str(), xxform(l.value).c_str(),
                nodeprint(l.node1).c_str(), nodeprint(l.node2).c_str());
}

// coil1 and coil2 are indices into circ.llist, but the line needs the inductors' names. at()
// throws on an index outside the list instead of reading past it.
std::string mutual_text(const MutualInductance &m)
{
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
    // The sign is multiplied back into the written number: sign -1 with f 1000 is written as minus
    // 1000. With d neither 1 nor 2 the function ends in gerror and has no return after it, so it
    // relies on gerror not returning.
    if (pz.d == 1)
        return strf("%s %s ", kind, xxform(pz.sign * pz.f).c_str());
    if (pz.d == 2)
        return strf("%s %s %s ", kind, xxform(pz.sign * pz.f).c_str(), xxform(pz.q).c_str());
    gerror(strcmp(kind, "pole") == 0 ? "rew_pole:pzp->d" : "rew_zero:pzp->d");
}

// The writers of the fitted lines: each gets the input line after its
// leading blanks and appends the replacement to `out`; false when the line
// is to be copied unchanged.
// The kinds of fitted value, for the record of what a rewrite wrote.
enum Kind { kR, kC, kL, kM, kTr, kOp, kPole, kZero, kFactor, kDelay, kFfactor, kA, kB };

// Builds the new text in `out`, one input line at a time. An object serves one pass over one text,
// and lines must come in file order, because ipole, izero and `loops` carry state from line to
// line. line() takes the text the run read, original_line() the source of a script; both end in
// replace(), which picks a writer by keyword. Each writer that replaces a line notes its (kind,
// index) in `written`, which first_unwritten later compares with the model.
class Rewriter {
public:
    std::string out;
    // The fitted values written so far, as (kind, index).
    std::set<std::pair<int, int>> written;
    // Whether a line that the preprocessing script expands could be a pole
    // or zero line: the pole and zero lines are then not counted reliably.
    bool entries_uncertain = false;

    // The line serves just to find the resistor by name; the replacement is built wholly from the
    // model, so a comment on a fitted line is not carried over. An unknown name has to be fatal
    // here, since `i` indexes the list right after. The writers for inductors, mutual inductances,
    // transmission lines and op amps work the same way.
    bool rew_r(const std::string &line)
    {
        int i = find(circ.rlist, element_name(line, 1));
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.rlist[i].param)
            return false;
        out += resistor_text(circ.rlist[i]) + "### fitted\n";
        written.insert({kR, i});
        return true;
    }

    bool rew_c(const std::string &line)
    {
        // The longer keyword must be skipped as a whole: "c0805 c1 ..." gives the name "c1" with
        // length 5, but "0805" with length 1.
        const bool chip = begins(line, 0, "c0805");
        const std::string name = element_name(line, chip ? 5 : 1);
        int i = find(circ.clist, name);
        // Unlike the other element writers, this one reports an unknown name on stderr and lets
        // the line be copied, so the rewrite goes on.
        if (i == NOTFOUND) {
            fprintf(stderr, "rew_c: '%s' not found\n", name.c_str());
            return false;
        }
        if (!circ.clist[i].param)
            return false;
        out += capacitor_text(circ.clist[i]) + "### fitted\n";
        written.insert({kC, i});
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
        written.insert({kL, i});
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
        written.insert({kM, i});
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
        written.insert({kTr, i});
        return true;
    }

    bool rew_op(const std::string &line)
    {
        std::string name = element_name(line, 2);
        // The name ends at the first ":", so "op x1:2 ..." looks up "x1". Without a colon find
        // gives npos and the whole word is kept.
        name = name.substr(0, name.find(':'));
        int i = find(circ.oplist, name);
        if (i == NOTFOUND)
            gerror("i != NOTFOUND");
        if (!circ.oplist[i].param)
            return false;
        out += opamp_text(circ.oplist[i]) + " ### fitted\n";
        written.insert({kOp, i});
        return true;
    }

    bool rew_pole(const std::string &)
    {
        // Pole lines carry no name, so the n-th one met belongs to root.pole[n], counted from 0.
        // The check stops a text with more pole lines than the model has poles before the array is
        // indexed.
        KES_CHECK(ipole >= 0 && ipole < root.npole);
        // The counter moves before the test for a fitted pole, so a line that is copied counts
        // too. With poles 0 and 2 fitted, the second line returns false but still moves ipole to
        // 2; otherwise the third line would be taken for pole 1.
        const int k = ipole++;
        if (!root.pole[k].par)
            return false;
        out += root_entry_text("pole", root.pole[k]) + strf(" ### fitted (name = pole%d)\n", k);
        written.insert({kPole, k});
        return true;
    }

    // Works by position like rew_pole, with its own counter, so pole and zero lines may be mixed
    // in the input as long as each kind keeps its order.
    bool rew_zero(const std::string &)
    {
        KES_CHECK(izero >= 0 && izero < root.nzero);
        const int k = izero++;
        if (!root.zero[k].par)
            return false;
        out += root_entry_text("zero", root.zero[k]) + strf(" ### fitted (name = zero%d)\n", k);
        written.insert({kZero, k});
        return true;
    }

    // Both modes have a factor, held in different places: circuit mode takes it from circ, root
    // mode from root, and with neither set there is no value to write, which is fatal. There is a
    // single factor, so it is recorded with index 0, as are delay and ffactor.
    bool rew_factor(const std::string &)
    {
        double value;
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
        written.insert({kFactor, 0});
        return true;
    }

    bool rew_delay(const std::string &)
    {
        if (!root.delaypar)
            return false;
        out += strf("delay %s ", xxform(root.delay).c_str()) + " ### fitted\n";
        written.insert({kDelay, 0});
        return true;
    }

    bool rew_ffactor(const std::string &)
    {
        if (!root.ffactorpar)
            return false;
        out += strf("ffactor %s ", xxform(root.ffactor).c_str()) + " ### fitted\n";
        written.insert({kFfactor, 0});
        return true;
    }

    // Handles a coefficient line such as "a3 ..." or "b 0 ...": the letter chooses the numerator
    // or denominator arrays of root by name, a or b, and the number is the index into them.
    // replace() sends every line here that starts with a or b, so one without a number after the
    // letter is fatal.
    bool rew_ab(const std::string &line)
    {
        const char c = line[0];
        KES_CHECK(c == 'a' || c == 'A' || c == 'b' || c == 'B');
        const bool a = c == 'a' || c == 'A';
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        // Steps over blanks so that "a 3" and "a3" both give k = 3. If strtol leaves `end` at
        // `digits`, it found no number there.
        const char *digits = line.c_str() + 1;
        while (*digits == ' ' || *digits == '\t')
            digits++;
        char *end = nullptr;
        // strtol does not clear errno on success, so an old ERANGE would be mistaken for an
        // overflow of this index.
        errno = 0;
        long k = strtol(digits, &end, 10);
        if (end == digits)
            gerror1("rewrite error in %s", shown.c_str());
        // Valid indices are 0 to na - 1 or 0 to nb - 1; with na = 3, "a3" is already refused. This
        // must come before the flag arrays are read.
        if (errno == ERANGE || k < 0 || k >= (a ? root.na : root.nb))
            gerror1("rewrite error in %s (index)", shown.c_str());
        const uint16_t flag = a ? root.aflag[k] : root.bflag[k];
        if (!(flag & kCoefParam))
            return false;
        const double value = a ? root.a[k] : root.b[k];
        const char *letter = a ? "a" : "b";
        // A fraction is written as its integer pair, with the decimal value behind "#" just for
        // the reader. Other values get 20 significant digits, more than the 17 a double needs to
        // be read back unchanged.
        if (flag & kCoefFraction)
            out += strf("%s%ld %d/%d # %s ### fitted\n", letter, k, a ? root.anum[k] : root.bnum[k],
                        a ? root.aden[k] : root.bden[k], xxform(value).c_str());
        else
            out += strf("%s%ld %30.20g ### fitted\n", letter, k, value);
        written.insert({a ? kA : kB, static_cast<int>(k)});
        return true;
    }

    // Fitted coefficients that no input line gave, then the text lines the
    // coefficient rounding left.
    void rew_ab_end()
    {
        // Shared by both passes of the loop, so the warning comes once, ahead of the first
        // coefficient added, be it an a or a b.
        bool warned = false;
        for (int set = 0; set < 2; set++) {
            const bool a = set == 0;
            const int n = a ? root.na : root.nb;
            for (int k = 0; k < n; k++) {
                const uint16_t flag = a ? root.aflag[k] : root.bflag[k];
                // Coefficients with kCoefSet had a line in the input and went through rew_ab;
                // without this test they would be written twice.
                if (!(flag & kCoefParam) || (flag & kCoefSet))
                    continue;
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
        // A line of blanks alone gives npos, which min turns into the line's size, so `l` becomes
        // empty and matches no keyword. The unchanged line is copied from `raw`, which keeps its
        // indentation; a replaced line starts at the first column.
        const size_t start = std::min(raw.find_first_not_of(" \t"), raw.size());
        const std::string l = raw.substr(start);
        if (!replace(l))
            out += raw;
    }

    // One line of an input that the preprocessing script expands: only a
    // line that reaches the expanded file unchanged (outside every loop,
    // without a "$" before its comment) is rewritten, every other line is
    // copied as it is.
    void original_line(const std::string &raw)
    {
        // `code` is the line without its comment and serves just for the decisions below; what is
        // copied or passed on is `raw`. Thus "r r1 50 1 2 # $x" is still rewritten, because its
        // "$" stands in a comment.
        std::string code = raw;
        for (const std::string &marker : in.comment) {
            const size_t at = code.find(marker);
            if (at != std::string::npos)
                code.erase(at);
        }
        const size_t start = std::min(code.find_first_not_of(" \t"), code.size());
        const std::string l = code.substr(start);
        std::string label;
        bool end = false;
        if (loop_label(l, label, end)) {
            if (!end) {
                loops.push_back(label);
            } else {
                // An end label closes its own loop and the inner ones still open: with "x1" and
                // "y1" open, "x1+:" drops "y1" and then "x1". The test after the loop guards
                // pop_back, which is undefined on an empty vector when no label matched.
                while (!loops.empty() && loops.back() != label)
                    loops.pop_back();
                if (!loops.empty())
                    loops.pop_back();
            }
            out += raw;
            return;
        }
        const bool definition = !l.empty() && l[0] == '$' && is_definition(l);
        if (!loops.empty() || code.find('$') != std::string::npos) {
            // Such a line may expand to any number of pole or zero lines, and one that starts with
            // "$" may expand to either keyword. Counting lines then no longer tells which entry a
            // literal pole line belongs to. A definition is left out because it only sets a
            // variable.
            if (!definition && !l.empty() &&
                (l[0] == '$' || begins(l, 0, "pole") || begins(l, 0, "zero")))
                entries_uncertain = true;
            out += raw;
            return;
        }
        line(raw);
    }

private:
    // The index in root.pole and root.zero that the next such line belongs to.
    int ipole = 0, izero = 0;
    std::vector<std::string> loops;  // the labels of the loops a line is in

    // A loop's head "label:" or end "label+:" (the label letters, then
    // digits) at the start of the line, as the preprocessing script reads it.
    static bool loop_label(const std::string &l, std::string &label, bool &end)
    {
        // "ab12+:" is read as the letters "ab", the digits "12", then "+" and ":", giving the
        // label "ab12" and end = true. Letters may be absent, digits may not. "r1 50" fails at the
        // last test, since no ":" follows; `label` and `end` have been set by then and mean
        // nothing when the result is false.
        size_t i = 0;
        while (i < l.size() && isalpha(static_cast<unsigned char>(l[i])))
            i++;
        const size_t digits = i;
        while (i < l.size() && isdigit(static_cast<unsigned char>(l[i])))
            i++;
        if (i == digits)
            return false;
        label = l.substr(0, i);
        end = i < l.size() && l[i] == '+';
        if (end)
            i++;
        return i < l.size() && l[i] == ':';
    }

    // "$name =": a variable definition of the preprocessing script.
    static bool is_definition(const std::string &l)
    {
        // Starts at 1 because the caller has already found the "$" at 0. "$x = 2" is a definition;
        // "$x 2" and "$(x)" are not.
        size_t i = 1;
        if (i >= l.size() || !(isalpha(static_cast<unsigned char>(l[i])) || l[i] == '_'))
            return false;
        while (i < l.size() && (isalnum(static_cast<unsigned char>(l[i])) || l[i] == '_'))
            i++;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
            i++;
        return i < l.size() && l[i] == '=';
    }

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

    // Chooses the writer by the first prefix that matches, in any letter case, so the order of the
    // tests matters: "rparam" must come before "r", "cfile" before "c", "opdiff" before "op". A
    // new input keyword that starts like an element line needs its own test ahead of that
    // element's. True means the replacement is already in `out`; false tells the caller to copy
    // the line.
    bool replace(const std::string &l)
    {
        if (begins(l, 0, "rparam") || begins(l, 0, "rewrite") || begins(l, 0, "rndgen"))
            return false;
        if (begins(l, 0, "r"))
            return rew_r(l);
        if (begins(l, 0, "cfile"))
            return false;
        if (begins(l, 0, "c"))
            return rew_c(l);
        if (begins(l, 0, "l"))
            return rew_l(l);
        if (begins(l, 0, "tr"))
            return rew_tr(l);
        if (begins(l, 0, "m")) {
            // Keywords that begin with "m" but are no mutual inductance. Without this list "margin
            // 5" would reach rew_m, which would look for an element named "argin" and end the run.
            static const char *const kNotMutual[] = {"margin",    "maxinput",  "mininput",
                                                     "maxsignal", "minsignal", "minmargin",
                                                     "mininputnoise", "minnoise"};
            for (const char *k : kNotMutual)
                if (begins(l, 0, k))
                    return false;
            return rew_m(l);
        }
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
        if (begins(l, 0, "a") || begins(l, 0, "b"))
            return rew_ab(l);
        // The sweep line is appended first, and the false below then makes the caller copy the fit
        // line after it, which gives the order freq_from_data needs.
        if (begins(l, 0, "fit"))
            freq_from_data();
        return false;
    }
};

// The banner of the report as "#" lines, as the top of a new target.
std::string banner_lines(FILE *report)
{
    // A "#" opens the text and follows each newline, so the report "A\nB\n" becomes "#A\n#B\n#".
    // The open "#" at the end is wanted: the sentence that rewrite() appends continues that
    // comment line.
    std::string s = "#";
    // Remembered so that the report can go on where it stood after being read from the start.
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

// Reads from the beginning wherever the stream stands, since the run has used it before.
std::string read_all(FILE *file)
{
    rewind(file);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file)) > 0)
        s.append(buf, n);
    // fread returns 0 both at the end and on an error. Without this test a text cut short by an
    // error could take the place of the input.
    if (ferror(file))
        gerror("rewrite: cannot read the input file");
    return s;
}

// Feeds every line of `text` to `line` (newlines kept).
template <class Line>
void each_line(const std::string &text, Line line)
{
    // Each piece runs up to and including its newline, and a last line without one is passed too:
    // "a\nb" gives "a\n" and "b". The pieces joined give the text again, so copied lines stay the
    // same byte for byte. An empty text gives no call.
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        const size_t stop = nl == std::string::npos ? text.size() : nl + 1;
        line(text.substr(start, stop - start));
        start = stop;
    }
}

// The rewritten text of the whole input.
std::string rewritten(const std::string &input)
{
    Rewriter w;
    each_line(input, [&](const std::string &raw) { w.line(raw); });
    if (root.na > 0 || root.nb > 0)
        w.rew_ab_end();
    return w.out;
}

// The name of a fitted value (for messages), or "" when `w` wrote every
// fitted value of the model.
std::string first_unwritten(const Rewriter &w)
{
    // Looks up one value in the writer's record. The function stops at the first fitted value
    // without an entry, so a message names one value even if several are missing.
    auto missing = [&](int kind, size_t i) { return !w.written.count({kind, static_cast<int>(i)}); };
    for (size_t i = 0; i < circ.rlist.size(); i++)
        if (circ.rlist[i].param && missing(kR, i))
            return circ.rlist[i].name;
    for (size_t i = 0; i < circ.clist.size(); i++)
        if (circ.clist[i].param && missing(kC, i))
            return circ.clist[i].name;
    for (size_t i = 0; i < circ.llist.size(); i++)
        if (circ.llist[i].param && missing(kL, i))
            return circ.llist[i].name;
    for (size_t i = 0; i < circ.mlist.size(); i++)
        if (circ.mlist[i].param && missing(kM, i))
            return circ.mlist[i].name;
    for (size_t i = 0; i < circ.trlist.size(); i++)
        if (circ.trlist[i].param && missing(kTr, i))
            return circ.trlist[i].name;
    for (size_t i = 0; i < circ.oplist.size(); i++)
        if (circ.oplist[i].param && missing(kOp, i))
            return circ.oplist[i].name;
    if (circ.cmode && circ.factorpar && missing(kFactor, 0))
        return "factor";
    // The values below belong to root mode; elsewhere a complete circuit has nothing more to
    // check.
    if (!root.rmode)
        return "";
    // When entries are uncertain, a record in `written` proves nothing, as the line may have been
    // matched to the wrong pole. Any fitted pole is then reported, and the same goes for the zeros
    // below.
    for (int k = 0; k < root.npole; k++)
        if (root.pole[k].par && (w.entries_uncertain || missing(kPole, k)))
            return strf("pole%d", k);
    for (int k = 0; k < root.nzero; k++)
        if (root.zero[k].par && (w.entries_uncertain || missing(kZero, k)))
            return strf("zero%d", k);
    if (root.factorpar && missing(kFactor, 0))
        return "factor";
    if (root.delaypar && missing(kDelay, 0))
        return "delay";
    if (root.ffactorpar && missing(kFfactor, 0))
        return "ffactor";
    for (int k = 0; k < root.na; k++)
        if ((root.aflag[k] & kCoefParam) && missing(kA, k))
            return strf("a%d", k);
    for (int k = 0; k < root.nb; k++)
        if ((root.bflag[k] & kCoefParam) && missing(kB, k))
            return strf("b%d", k);
    return "";
}

// The original input with the fitted values written into its literal
// lines.  Fatal, naming the value, when a fitted value is computed by the
// preprocessing script (a "$" in its line, or a line in a loop): writing
// the number there would lose the formula, and leaving it would lose the
// fit.
std::string rewritten_original(const OriginalInput &original)
{
    Rewriter w;
    each_line(original.text, [&](const std::string &raw) { w.original_line(raw); });
    const std::string name = first_unwritten(w);
    if (!name.empty())
        gerror2("rewrite same: the fitted value '%s' is computed from variables or in a loop of "
                "'%s'; write it there as a number, or rewrite into a new file",
                name.c_str(), original.path.c_str());
    // rew_ab_end is not called on this path, so the text left by the coefficient rounding is added
    // here.
    for (const std::string &extra : root.extra)
        w.out += strf("# %s\n", extra.c_str());
    return w.out;
}

// The permissions of the open input, or -1.
int input_mode(FILE *infile)
{
    struct stat st;
    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file type that st_mode also holds.
    return fstat(fileno(infile), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Replaces the input `inpath` by `text`: the new text goes completely to a
// new file beside the input first, the text the run read (`old_text`) to
// the saved copy (under a new name, then renamed), and only then the new
// text takes the input's name.  False, with messages naming where the
// original and the new text are, when any step failed.
bool replace_input(const std::string &text, const std::string &old_text,
                   const std::string &inpath, int mode)
{
    const std::string saved = saved_name(inpath);
    printf("Replacing fitted parameters in input file '%s'.\n Original saved as '%s'.\n",
           inpath.c_str(), saved.c_str());
    fflush(stdout);

    std::string why;
    // The new text has to lie in the input's folder because rename cannot move a file to another
    // file system. If this step fails, neither the input nor the saved copy has been touched.
    const std::string temp = write_beside(inpath, text, mode, &why);
    if (temp.empty()) {
        message2("cannot write the rewritten input beside '%s' (%s); the input file is unchanged",
                 inpath.c_str(), why.c_str());
        return false;
    }
    // The original stays under its own name until the new text replaces it
    // in one step, so the input is never missing.
    if (!write_whole_file(saved, old_text, mode, &why)) {
        message2("cannot save the input file as '%s' (%s)", saved.c_str(), why.c_str());
        message2("the input file '%s' is unchanged; the rewritten input is in '%s'",
                 inpath.c_str(), temp.c_str());
        return false;
    }
    // By now the old text is in the saved copy, so it still exists after the input's name passes
    // to the new text. On failure `temp` is left in place, since it holds the fitted result.
    if (rename(temp.c_str(), inpath.c_str()) != 0) {
        message2("'rename %s %s' failed", temp.c_str(), inpath.c_str());
        message(strf("the input file '%s' is unchanged (also saved as '%s'); the rewritten "
                     "input is in '%s'",
                     inpath.c_str(), saved.c_str(), temp.c_str()));
        return false;
    }
    sync_folder_of(inpath);
    return true;
}

}  // namespace

// An input alone in its folder gets "_saved.kes". If another .kes file there also rewrites itself,
// both runs would save under that one name and overwrite each other's original, so the stem is
// added: "dir/amp.kes" gives "dir/amp_saved.kes". The answer depends on the folder's contents at
// the time of the call. A folder that cannot be listed gives the short name.
std::string saved_name(const std::string &inpath)
{
    const std::string folder = folder_of(inpath);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    bool shared = false;
    if (dir) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            const std::string path = folder + name;
            if (!ends_with_nocase(name, ".kes") || ends_with_nocase(name, kSavedName) ||
                same_file(path, inpath))
                continue;
            struct stat st;
            // Leaves out directories and special files; opening a named pipe to read it, for
            // instance, would wait for a writer.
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
    // What follows the folder is the bare name. Just a ".kes" ending, in any letter case, is cut
    // off: "amp.KES" gives "amp_saved.kes", while "amp.txt" gives "amp.txt_saved.kes".
    std::string stem = inpath.substr(folder.size());
    if (ends_with_nocase(stem, ".kes"))
        stem.resize(stem.size() - 4);
    return folder + stem + kSavedName;
}

// Follows the same choice of input and target as rewrite() and ends the run if the result could
// not be written. The names in `keep` are files that a new target must not overwrite. Without a
// fit there is nothing to check, since rewrite() then skips its work.
void rewrite_check(const std::string &inpath, const std::vector<std::string> &keep)
{
    if (!circ.rewrite || !circ.fit)
        return;
    const OriginalInput *original = original_input();
    const std::string &input = original ? original->path : inpath;
    const std::string &target = circ.rwfile;
    if (is_same_mode(target, input)) {
        if (!folder_writable(folder_of(input)))
            gerror2("rewrite %s: cannot write in the folder of '%s'", target.c_str(),
                    input.c_str());
        check_output_file(saved_name(input));
        // The text is thrown away; the call is made for its fatal error when a fitted value has no
        // literal line to go to.
        if (original)
            rewritten_original(*original);
        return;
    }
    check_output_file(target);
    // Empty entries stand for no file and are passed over.
    for (const std::string &k : keep)
        if (!k.empty() && same_file(target, k))
            gerror1("rewrite file '%s' would overwrite a file of the run", target.c_str());
    if (!folder_writable(folder_of(target)))
        gerror1("cannot open rewrite file %s", target.c_str());
}

// Chooses between three results: nothing written, the input replaced, or a new file. True also
// covers the skipped cases, without a fit or without an improvement; false means that a file could
// not be written. Problems with the content, such as an unknown element, end the run through
// gerror instead.
bool rewrite(FILE *infile, FILE *report, const std::string &inpath)
{
    if (!circ.fit) {
        message("rewrite skipped, because no fit");
        return true;
    }
    const OriginalInput *original = original_input();
    const std::string &input = original ? original->path : inpath;
    std::string target = circ.rwfile;
    // Handled as "same" so that the file goes through replace_input, which keeps a saved copy;
    // writing to the target directly would leave none.
    if (!same_text(target, "same") && !same_text(target, "samebetter") &&
        same_file(target, input)) {
        message("'rewrite' found identical filename. Please use 'rewrite same'.");
        target = "same";
    }
    if (same_text(target, "samebetter")) {
        // A smaller f is the better fit, and a tie is no improvement: from 2.0 at the start, a
        // final 2.0 skips the rewrite and 1.9 goes on.
        if (pfinal.f >= pstart.f) {
            message("rewrite skipped because no improvement");
            return true;
        }
        target = "same";
    }
    // The text the run read: the open input, however its name has been
    // used since (another run may have replaced the file by now).
    const std::string read = read_all(infile);
    if (same_text(target, "same")) {
        // Without a script the text that was read is the input itself, so it is both the source of
        // the rewrite and the saved copy. With a script the run read the expanded text, so the
        // script's source is rewritten and saved instead.
        if (!original)
            return replace_input(rewritten(read), read, inpath, input_mode(infile));
        struct stat st;
        // Taken from the path, because `infile` holds the expanded text here and its permissions
        // are not those of the original.
        const int mode =
            stat(original->path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
        return replace_input(rewritten_original(*original), original->text, original->path, mode);
    }
    printf("Rewriting input file with fitted parameters to '%s'\n", target.c_str());
    fflush(stdout);
    // A new file is made from the text that was read, even when a script produced it. It then
    // holds plain numbers in place of variables and loops, so values that "rewrite same" has to
    // refuse can be written here.
    const std::string whole =
        banner_lines(report) + "Rewritten input file with fitted parameters\n#\n" + rewritten(read);
    std::string why;
    if (!write_whole_file(target, whole, -1, &why)) {
        message2("cannot open rewrite file %s (%s)", target.c_str(), why.c_str());
        return false;
    }
    return true;
}

// Writes the fitted values as they stand now to a file of their own, whole at each call. Just the
// header figures come from `point`; the elements are read from circ and root, so the caller must
// have set these to the values of that point. The lines come from the same text functions as the
// rewrite and so have the form of input lines.
void lastbest(const FitPoint &point)
{
    KES_CHECK(circ.fit);
    const std::string name = opt.basename + ".tmp";
    time_t now = time(nullptr);
    char timebuf[64];
    // The text from ctime_r ends in a newline, which closes the header line; the substitute
    // therefore has one as well.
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
        // Unfitted poles are left out, so a line's position does not give its index and the
        // comment has to: with poles 0 and 2 fitted, the two lines are marked pole0 and pole2.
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
    // A failure does not stop the fit. The write is tried at each call, as it stands first in the
    // condition, while lastbestfail keeps the message from being repeated.
    if (!write_whole_file(name, s) && !ke.lastbestfail) {
        ke.lastbestfail = 1;
        message1("cannot open 'lastbest' file %s", name.c_str());
    }
}
