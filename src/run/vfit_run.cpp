// The vector-fitting run: data, file names and the root refiner for
// vfit().
#include "run/vfit_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "common/shell_command.h"
#include "fit/data_file.h"
#include "fit/fit_record.h"
#include "root/root_refiner.h"
#include "report/vfit_plot.h"
#include "root/vector_fit.h"
#include "run/setup_count.h"

namespace {

// True for a regular file that this process may execute. The type test matters because directories
// usually pass X_OK too; stat follows symbolic links, so a link to a program counts.
bool executable_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string vfit_refiner(const std::string &command)
{
    if (refiner_is_builtin(command))
        return "";
    // Returned unquoted, so the shell can still split off arguments after a blank.
    if (command.find_first_of("/ \t") != std::string::npos)
        return command;
    // ZEMLO_DIR replaces the built-in directory rather than adding to it; set but empty, it leaves
    // no directory to search.
    std::string dirs = kDataDir;
    if (const char *env = getenv("ZEMLO_DIR"))
        dirs = env;
    size_t start = 0;
    // With "/a:/b" (size 5) the pieces start at 0 and 3, then start becomes 6 and ends the loop.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = dirs.substr(start, colon - start);
        start = colon + 1;
        // An empty piece would otherwise turn into "/" + command, a file in the root directory.
        if (dir.empty())
            continue;
        const std::string path = dir + "/" + command;
        // The first match wins; quoting keeps a directory name with blanks as one shell word.
        if (executable_file(path))
            return shell_quote(path);
    }
    return command;
}

void run_vfit()
{
    // f, F and w grow together, so one index means the same point in all three.
    VfitData data;
    for (int i = 0; i < ke.nd; i++) {
        const DataPoint &p = ke.d[i];
        if (p.type != DP_COMPLEX)
            gerror1("data point at f=%g without phase: Vector fitting only works for complex "
                    "data with phase.",
                    p.f);
        data.f.push_back(p.f);
        data.F.emplace_back(p.re, p.im);
        data.w.push_back(p.weight);
    }

    VfitRequest request;
    request.nmin = circ.vfitmin;
    request.nmax = circ.vfitmax;
    request.outfile = opt.basename + "_vfit.kes";
    request.datafile = ke.datafile;
    request.filetype = ke.filetype;
    request.typeword = data_file_type_word();
    request.fileweight = ke.fileweight;
    request.refiner = vfit_refiner(in.unisolvecommand);
    request.random_start = in.vfitrandom != 0;

    // The fit writes this in the working directory; it may not be a file
    // the run reads.
    check_output_file(request.outfile);
    vf.detail = opt.verbose ? stdout : nullptr;
    vfit(data, request);
    // Must precede vfit_plots, since this path does not go through setup_count, which otherwise
    // selects the default terminal.
    default_gnuterm();
    vfit_plots(data.f, data.F);
}
