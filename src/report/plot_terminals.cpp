// Selection of the gnuplot terminals and the check of the plot files.
#include "report/plot_terminals.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "circuit/circuit.h"
#include "fit/fit_record.h"
#include "input/reader.h"
#include "run/messages.h"
#include "run/run.h"
#include "run/settings.h"

namespace {

// The name of `path` with its directory made absolute, for comparing files
// that may not exist yet; the path itself when its directory is unknown.
std::string canonical_name(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char *real = realpath(dir.c_str(), nullptr);
    if (!real)
        return path;
    std::string name = std::string(real) + "/" + base;
    free(real);
    return name;
}

}  // namespace

void read_gnuterm(const std::string &line)
{
    keyword_check(line, 7);
    std::string rest;
    const std::vector<std::string> words = split_words(line.substr(7), 3, &rest);
    if (words.empty())
        gerror1("input line '%s':\n expected 'terminal [filename]'", line.c_str());

    // Terminal names are at most NAMELEN characters: a longer word names
    // no terminal.
    int t = -1;
    if (words[0].size() <= static_cast<size_t>(NAMELEN))
        for (int i = 0; i < in.ngnuterm && t < 0; i++)
            if (strcasecmp(in.gnuterm[i].name.c_str(), words[0].c_str()) == 0)
                t = i;
    if (t < 0) {
        message2("Line '%s':\nGNUPLOT Terminal '%s' not found in kes.ini", line.c_str(),
                 words[0].c_str());
        return;
    }
    const GnuTerm &term = in.gnuterm[t];
    if (!term.tofile && words.size() >= 2)
        message2("line '%s': text '%s' ignored.", line.c_str(), words[1].c_str());
    if (words.size() >= 3) {
        const std::string ignored = rest.empty() ? words[2] : words[2] + " " + rest;
        message2("line '%s': text '%s' ignored.", line.c_str(), ignored.c_str());
    }

    KES_CHECK(circ.ngnuterm < MAXGNUTERM);
    circ.gnuterm.push_back(t);
    if (term.tofile) {
        circ.gnufile.push_back(words.size() >= 2 ? words[1] : circ.basename + "." + term.suffix);
        circ.gnumfile.push_back(circ.basename + "@." + term.suffix);
    } else {
        circ.gnufile.emplace_back();
        circ.gnumfile.emplace_back();
    }
    circ.ngnuterm++;
}

bool same_path(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    struct stat sa, sb;
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb)
        return false;
    return canonical_name(a) == canonical_name(b);
}

bool plot_check()
{
    if (ke.noplot)
        return false;
    // gnuplot writes the plot files without asking: one that is a file of
    // this run would destroy the input or the results.
    if (same_path(run.gnufile, run.outfile))
        gerror1("the gnuplot file would overwrite the result table '%s'", run.outfile.c_str());
    const std::string *own[] = {&run.infile, &run.outfile, &run.gnufile};
    for (int i = 0; i < circ.ngnuterm; i++) {
        if (!in.gnuterm.at(circ.gnuterm.at(i)).tofile)
            continue;
        for (const std::string *plotfile : {&circ.gnufile.at(i), &circ.gnumfile.at(i)})
            for (const std::string *file : own)
                if (same_path(*plotfile, *file))
                    gerror2("plot file '%s' would overwrite '%s'", plotfile->c_str(),
                            file->c_str());
    }
    if (circ.fsteps == 0)
        return false;
    if (circ.ngnuterm == 0) {
        message("no gnuplot terminal is defined in the init file: no plot is drawn");
        return false;
    }
    if (circ.ncols <= 1) {
        message("no output column: no plot is drawn");
        return false;
    }
    return true;
}
