// The check of the plot files before a run computes anything.
#include "report/plot_terminals.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"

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
    if (opt.noplot)
        return false;
    // gnuplot writes the plot files without asking: one that is a file of
    // this run would destroy the input or the results.
    if (same_path(opt.gnufile, opt.outfile))
        gerror1("the gnuplot file would overwrite the result table '%s'", opt.outfile.c_str());
    const std::string *own[] = {&opt.infile, &opt.outfile, &opt.gnufile};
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
