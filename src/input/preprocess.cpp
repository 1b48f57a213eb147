// callperl(): hands the run to the preprocessing script, which expands
// loops, labels and variables and starts the program again with --perl1.
#include <cstdlib>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/shell_command.h"
#include "common/settings.h"
#include "input/reader.h"

namespace {

// execv() does not search PATH, but the usual setting is a bare "perl":
// such a name is looked up in PATH the way a shell would.
std::string program_path(const std::string &command)
{
    if (command.empty() || command.find('/') != std::string::npos)
        return command;
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + command;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return command;
}

}  // namespace

void callperl(const std::string &line)
{
    message1("Line '%s':\nInput file seems to need preprocessing, calling perl...\n", line.c_str());
    if (opt.perl1)
        gerror("kes was already called by perl, preprocessing error");

    // The script is a data file of the program, found like the init file;
    // it calls back the very program that handed the run over.
    std::string script;
    fclose(open_file_with_autopath(in.kesperl, "ZEMLO_DIR", &script));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        setenv("KES_PROGRAM", self, 1);
    }

    // The script cuts comments where this program does, at every comment
    // marker of the init file (one per line), and draws the plot with the
    // configured command, the plot file's name quoted for the shell.
    std::string markers;
    for (const std::string &marker : in.comment)
        markers += marker + "\n";
    setenv("KES_COMMENTS", markers.c_str(), 1);
    setenv("KES_PLOT_COMMAND", command_with_file(in.gnucommand, opt.gnufile).c_str(), 1);

    // The script gets every argument of this run, however many there are.
    std::vector<std::string> args = {in.perlcommand, script};
    for (size_t i = 1; i < opt.mainargv.size(); i++)
        args.push_back(opt.mainargv[i]);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // Whatever is buffered would be lost with this process image.
    fflush(nullptr);
    std::string program = program_path(in.perlcommand);
    execv(program.c_str(), argv.data());
    gerror1("could not call PERL ('%s')", in.perlcommand.c_str());
}
