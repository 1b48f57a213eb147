// Readers of fit, vfit, rewrite and eagle.
#include "input/fit_readers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "fit/data_file.h"
#include "fit/fit_record.h"
#include "input/reader.h"

namespace {

// Longest type or weighting word.
constexpr size_t kWordLen = 14;

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The code is the position in the table plus one, so 'db' gives 4, and 0 means no match. The order
// must agree with the FT_ constants, because read_fit and read_vfit compare and mix the two.
int filetype_of(const std::string &word)
{
    static const char *const kTypes[] = {"reim", "dbdeg", "absdeg", "db", "abs"};
    for (int i = 0; i < 5; i++)
        if (same(word, kTypes[i]))
            return i + 1;
    return 0;
}

// Coded like the types, from 1 for 'abs' to 4 for 'sdev'. The word 'abs' is also a type, with code
// 5; its place on the line tells which is meant.
int weighting_of(const std::string &word)
{
    static const char *const kWeights[] = {"abs", "rel", "semi", "sdev"};
    for (int i = 0; i < 4; i++)
        if (same(word, kWeights[i]))
            return i + 1;
    return 0;
}

void read_weighting(const std::string &line, const std::string &word)
{
    // A word longer than kWordLen is not looked up and counts as unknown.
    ke.fileweight = word.size() <= kWordLen ? weighting_of(word) : 0;
    if (ke.fileweight == 0)
        gerror2("input line '%s':\n expected 'abs|rel|semi|sdev', found '%s'", line.c_str(),
                word.c_str());
}

// Opens the data file as named (no search path), reads it into the fit
// record and closes it.  A directory or another kind of special file is
// refused: it cannot be read as lines, or not twice.
void load_data(const std::string &line, const std::string &name, const DataSource &source)
{
    if (name.size() > DATAFILELEN)
        gerror2("input line '%s':\ndata file name longer than %d characters", line.c_str(),
                DATAFILELEN);
    // The pointer closes the file when the function returns, after read_data is done with it.
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(name.c_str(), "r"), fclose);
    if (!file)
        gerror2("input line '%s':\ncannot open file '%s'", line.c_str(), name.c_str());
    // Opening a directory for reading can succeed, so a good fopen is not enough. The test uses
    // the open stream, not the name, and so concerns the very file that is read below.
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        gerror2("input line '%s':\ncannot open file '%s': not a regular file", line.c_str(),
                name.c_str());
    ke.datafile = name;
    protect_file(name, "data file");
    // source.touchstone is set only when the type word was a parameter. 'fit amp.s2p db rel'
    // therefore stops here, while 'fit amp.s2p s21db rel' goes on to read_data.
    if (!source.touchstone && touchstone_ports_of_name(name) > 0)
        gerror2("input line '%s':\ndata file '%s' is a Touchstone file: give the parameter to "
                "read as the data type (s11, s21, s21db, s21abs, ...)",
                line.c_str(), name.c_str());
    read_data(file.get(), source);
}

// The rest of a rewrite or eagle line after the keyword, without the
// blanks, tabs and line ends around it.
std::string rest_of(const std::string &line, size_t keylen)
{
    // Blanks inside the text are kept, so a file name may contain them: ' out 1.kes ' gives 'out
    // 1.kes'.
    std::string rest = line.substr(keylen);
    size_t first = rest.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = rest.find_last_not_of(" \t\n\r");
    return rest.substr(first, last + 1 - first);
}

// A whole word that is a decimal integer.
bool read_int(const std::string &word, int *value)
{
    // strtol stops at the first character that does not fit, so '12a' and '3.5' leave *end nonzero
    // and fail. The range of one million either way keeps the cast to int exact. On failure *value
    // is untouched, which read_vfit needs to keep its defaults.
    char *end = nullptr;
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < -1000000 || v > 1000000)
        return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

void read_fit(const std::string &line)
{
    keyword_check(line, 3);
    lastparam = -1;
    endcomp = 1;
    if (circ.sens)
        gerror1("input line '%s':\n'fit' and 'sens' not allowed together.", line.c_str());
    if (circ.fit)
        gerror1("input line '%s':\nonly one 'fit' line allowed", line.c_str());
    circ.fit = 1;
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(3), 4, &rest);
    if (w.size() < 3)
        gerror1("input line '%s':\n expected 'filename reim|dbdeg|absdeg|db|abs "
                "abs|rel|semi|sdev'",
                line.c_str());
    // A fourth word does not stop the fit: 'plotfirst' gets its own message, and another word is
    // handled like surplus text.
    if (w.size() == 4) {
        if (same(w[3], "plotfirst"))
            message("The 'plotfirst' instruction has become obsolete. See manual for replacement");
        else
            checkrest(line, w[3]);
    }
    checkrest(line, rest);
    DataSource source;
    // The plain type words are tried first; only a word that is none of them is tried as a
    // Touchstone parameter.
    ke.filetype = w[1].size() <= kWordLen ? filetype_of(w[1]) : 0;
    if (ke.filetype == 0 && touchstone_word(w[1], &source.choice)) {
        // A Touchstone parameter: complex, or its magnitude alone.
        source.touchstone = true;
        const TouchstoneChoice::Form form = source.choice.form;
        ke.filetype = form == TouchstoneChoice::kComplex ? FT_REIM
                      : form == TouchstoneChoice::kDb    ? FT_DB
                                                         : FT_ABS;
    }
    if (ke.filetype == 0)
        gerror2("input line '%s':\n expected 'reim|dbdeg|absdeg|db|abs' or a Touchstone "
                "parameter (s21, s21db, s21abs, ...), found '%s'",
                line.c_str(), w[1].c_str());
    // The weighting is checked before the file is opened, and both ke.filetype and ke.fileweight
    // are set by the time read_data runs.
    read_weighting(line, w[2]);
    load_data(line, w[0], source);
}

void read_vfit(const std::string &line)
{
    keyword_check(line, 4);
    lastparam = -1;
    endcomp = 1;
    if (circ.sens)
        gerror1("input line '%s':\n'vfit' and 'sens' not allowed together.", line.c_str());
    if (circ.vfit)
        gerror1("input line '%s':\nonly one 'vfit' line allowed", line.c_str());
    circ.vfit = 1;
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(4), 3, &rest);
    if (w.size() < 3)
        gerror1("input line '%s':\n expected 'filename reim|dbdeg|absdeg abs|rel|semi|sdev'",
                line.c_str());
    DataSource source;
    source.positive_f = true;
    // The type stays in a local until it has passed the tests below, so ke.filetype receives only
    // reim, dbdeg or absdeg.
    int type = w[1].size() <= kWordLen ? filetype_of(w[1]) : 0;
    if (type == 0 && touchstone_word(w[1], &source.choice)) {
        source.touchstone = true;
        // Both magnitude forms, s21db and s21abs, become FT_DB just so that the next test refuses
        // them for lack of phase.
        type = source.choice.form == TouchstoneChoice::kComplex ? FT_REIM : FT_DB;
    }
    if (type == FT_DB || type == FT_ABS)
        gerror1("input line '%s':\nVector fitting only works for complex data with phase.",
                line.c_str());
    if (type == 0)
        gerror2("input line '%s':\n expected 'reim|dbdeg|absdeg' or a Touchstone parameter "
                "(s11, s21, ...), found '%s'",
                line.c_str(), w[1].c_str());
    ke.filetype = type;
    read_weighting(line, w[2]);

    int nmin = 1, nmax = 50;
    std::string more;
    std::vector<std::string> n = split_words(rest, 2, &more);
    size_t used = 0;
    // The orders are taken from the front, and the first word that is no integer ends them. '5 x'
    // gives nmin 5, leaves nmax at 50 and reports 'x'; 'x 5' keeps both defaults and reports 'x
    // 5'.
    if (used < n.size() && read_int(n[used], &nmin)) {
        used++;
        if (used < n.size() && read_int(n[used], &nmax))
            used++;
    }
    std::string surplus;
    for (size_t i = used; i < n.size(); i++)
        surplus += (surplus.empty() ? "" : " ") + n[i];
    if (!more.empty())
        surplus += (surplus.empty() ? "" : " ") + more;
    checkrest(line, surplus);

    load_data(line, w[0], source);
    // nmin is raised first because nmax is then measured against it: '0 -3' becomes 1 and 1, and a
    // lone '60' becomes 60 and 60, since the default 50 is too low.
    if (nmin < 1)
        nmin = 1;
    if (nmax < nmin)
        nmax = nmin;
    circ.vfitmin = nmin;
    circ.vfitmax = nmax;
}

void read_rewrite(const std::string &line)
{
    keyword_check(line, 7);
    // Neither endcomp nor lastparam is touched here or in read_eagle. A repeated line replaces the
    // earlier file name.
    circ.rewrite = 1;
    circ.rwfile = rest_of(line, 7);
    if (circ.rwfile.empty())
        circ.rwfile = opt.basename + "_f.kes";
}

void read_eagle(const std::string &line)
{
    keyword_check(line, 5);
    ke.eagle = 1;
    ke.efn = rest_of(line, 5);
    // With the base name 'amp' and no file on the line, the script is 'amp.scr'.
    if (ke.efn.empty())
        ke.efn = opt.basename + ".scr";
}
