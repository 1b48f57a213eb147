// The run: options, file names, banners and the order of a run.
#include "run/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "circuit/circuit_setup.h"
#include "circuit/sweep.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/rewrite.h"
#include "input/reader.h"
#include "report/gnuplot_file.h"
#include "report/plot_terminals.h"
#include "report/run_report.h"
#include "root/noise_generator.h"
#include "root/root_record.h"
#include "root/root_sweep.h"
#include "run/format.h"
#include "run/messages.h"
#include "run/random.h"
#include "run/run_init.h"
#include "run/settings.h"
#include "run/vfit_run.h"

RunState run;

namespace {

const char *const kUsage[] = {
    "Options:\n",
    "-f file  --initfile=file   Use file as init file\n",
    "-c   --crs       Use Controlled Random Search algorithm\n",
    "-d   --dsa       Use Direct Search Simulated Annealing algorithm\n",
    "-0   --nofit     Skip fit, but plot everything with starting values\n",
    "-n   --noplot    Skip plot (for batch mode operation)\n",
    "-e   --exp       exponential notation in output ('1.4e4' instead of '14k')\n",
    "-r   --random    Randomize starting values\n",
    "-s x --seed=x    Use the integer x as random seed\n",
    "-p   --powell    Use Powell's COBYLA2 algorithm (not recommended)\n",
    "--noprogress     Don't print number of function evaluations\n",
    "(--nosimplex, --nomarq, --truederivs, --fastderivs, --powell2) modify fit\n",
};

// Reads the seed option.  A text that is not an unsigned decimal number
// warns and gives seed 0.
long read_seed(const char *text)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    char *end = nullptr;
    errno = 0;
    unsigned long v = 0;
    if (*p >= '0' && *p <= '9')
        v = strtoul(p, &end, 10);
    else
        end = const_cast<char *>(p);
    if (end == p || *end != '\0' || errno == ERANGE || v > 0xffffffffUL) {
        message1("option 'seed': could not read '%s' as unsigned, taking zero",
                 end == p || errno == ERANGE || v > 0xffffffffUL ? p : end);
        return 0;
    }
    return static_cast<long>(v);
}

void parse_options(int argc, char **argv, std::vector<std::string> &args)
{
    enum { NOPROGRESS = 256, NOSIMPLEX, NOMARQ, TRUEDERIVS, FASTDERIVS, POWELL2, PERL1 };
    static const option longopts[] = {
        {"initfile", required_argument, nullptr, 'f'},
        {"crs", no_argument, nullptr, 'c'},
        {"dsa", no_argument, nullptr, 'd'},
        {"nofit", no_argument, nullptr, '0'},
        {"noplot", no_argument, nullptr, 'n'},
        {"exp", no_argument, nullptr, 'e'},
        {"random", no_argument, nullptr, 'r'},
        {"seed", optional_argument, nullptr, 's'},
        {"powell", no_argument, nullptr, 'p'},
        {"noprogress", no_argument, nullptr, NOPROGRESS},
        {"nosimplex", no_argument, nullptr, NOSIMPLEX},
        {"nomarq", no_argument, nullptr, NOMARQ},
        {"truederivs", no_argument, nullptr, TRUEDERIVS},
        {"fastderivs", no_argument, nullptr, FASTDERIVS},
        {"powell2", no_argument, nullptr, POWELL2},
        {"perl1", no_argument, nullptr, PERL1},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // a full reset, so that a second run in one process parses afresh
    int c;
    while ((c = getopt_long(argc, argv, "edc0nrs:pf:", longopts, nullptr)) != -1) {
        switch (c) {
        case 'f': ke.initfile = optarg; break;
        case 'c': ke.crs = 1; break;
        case 'd': ke.dsa = 1; break;
        case '0': ke.nofit = 1; break;
        case 'n': ke.noplot = 1; break;
        case 'e': circ.exp = 1; break;
        case 'r': ke.random = 1; break;
        case 'p': ke.powell = 1; break;
        // --seed without a value leaves the seed unset: the run then takes
        // the time-of-day seed and prints it, as without the option.
        case 's':
            if (optarg)
                run.seed = read_seed(optarg);
            break;
        case NOPROGRESS: circ.noprogress = 1; break;
        case NOSIMPLEX: ke.nosimplex = 1; break;
        case NOMARQ: ke.nomarq = 1; break;
        case TRUEDERIVS: ke.truederivs = 1; break;
        case FASTDERIVS: ke.fastderivs = 1; break;
        case POWELL2: ke.powell2 = 1; break;
        case PERL1: circ.perl1 = 1; break;
        case '?': break;  // getopt_long has reported it
        default:
            printf("option parser return value %c\n", c);
            gerror("option parser");
        }
    }
    for (int i = optind; i < argc; i++)
        args.push_back(argv[i]);
}

std::string cut_at(const std::string &s, const std::string &what)
{
    size_t p = s.find(what);
    return p == std::string::npos ? s : s.substr(0, p);
}

std::string login_name()
{
    if (const char *l = getlogin())
        return l;
    if (const passwd *pw = getpwuid(getuid()))
        return pw->pw_name;
    if (const char *u = getenv("USER"))
        return u;
    return "unknown";
}

std::string host_name()
{
    char host[512];
    if (gethostname(host, sizeof host) != 0)
        return "unknown";
    host[sizeof host - 1] = '\0';
    return host;
}

void confirm_switches()
{
    struct Confirm {
        int set;
        const char *text;
    };
    const Confirm confirms[] = {
        {ke.nosimplex, "Option 'only Marquardt' set."},
        {ke.nomarq, "Option 'only Simplex' set."},
        {ke.dsa, "Option 'use DSA' set."},
        {ke.crs, "Option 'use CRS' set."},
        {ke.powell, "Option 'use Powell (COBYLA)' set."},
        {ke.powell2, "Option 'use alternative Powell (COBYLA)' set. Experimental!"},
        {ke.truederivs, "Option 'use true derivatives' set."},
        {ke.fastderivs, "Option 'use fast derivatives' set."},
        {ke.random, "Option 'randomize' set."},
        {ke.nofit, "Option 'no fit' set."},
        {ke.noplot, "Option 'no plot' set."},
    };
    for (const Confirm &c : confirms)
        if (c.set)
            message(c.text);
}

// A noise generator file that is a file of this run would destroy the
// input or the results: refused before anything is computed.
void rndgen_check()
{
    if (!root.rndgen)
        return;
    for (const std::string *file : {&run.infile, &run.outfile, &run.gnufile})
        if (same_path(root.rndgencfile, *file))
            gerror2("noise generator file '%s' would overwrite '%s'", root.rndgencfile.c_str(),
                    file->c_str());
}

// The noise generator of a root-mode run, written at its end.
void write_rndgen(FILE *input)
{
    if (circ.cmode || !root.rndgen)
        return;
    RndgenRun r;
    r.input = input;
    r.banner = run.sbanner3;
    r.base = circ.basename;
    rndgen(r);
}

void close_result_table()
{
    if (ofp) {
        fclose(ofp);
        ofp = nullptr;
    }
}

// Writes the gnuplot file of the run and, unless the run was started by the
// preprocessing script, runs gnuplot on it.  gnuplot's exit status is not
// examined: its own messages tell the user what went wrong, and the result
// table is complete by now.
void write_plot()
{
    if (!circ.perl1) {
        printf("writing gnuplot batch file...");
        fflush(stdout);
    }
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(run.gnufile.c_str(), "w"), fclose);
    if (!file)
        gerror1("cannot open '%s'", run.gnufile.c_str());
    gnufile(file.get(), run.outfile);
    if (fflush(file.get()) != 0 || ferror(file.get()))
        gerror1("cannot write '%s'", run.gnufile.c_str());
    file.reset();
    if (circ.perl1)
        return;
    const std::string command = command_with_file(in.gnucommand, run.gnufile);
    printf(" calling gnuplot with %s\n", command.c_str());
    fflush(stdout);
    fflush(stderr);
    int status = system(command.c_str());
    (void)status;
}

}  // namespace

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void derive_file_names(const std::vector<std::string> &args, std::string &infile,
                       std::string &outfile, std::string &gnufile)
{
    if (args.size() == 1) {
        const std::string &name = args[0];
        std::string stem;
        if (name.find(".kes") != std::string::npos) {
            stem = cut_at(name, ".kes");
            infile = name;
        } else if (name.find(".KES") != std::string::npos) {
            stem = cut_at(name, ".KES");
            infile = name;
        } else {
            stem = name;
            infile = name + ".kes";
        }
        outfile = stem + ".out";
        gnufile = stem + ".gnu";
        circ.basename = stem;
        return;
    }
    std::string stem = cut_at(args[0], ".");
    infile = args[0];
    outfile = args[1];
    gnufile = args.size() == 3 ? args[2] : stem + ".gnu";
    circ.basename = stem;
}

void banner(const std::string &infile, const std::string &outfile, const std::string &gnufile)
{
    time_t now = time(nullptr);
    char timebuf[64];
    const char *t = ctime_r(&now, timebuf) ? timebuf : "unknown time\n";
    std::string who = login_name() + "@" + host_name();
    run.sbanner = strf("ZEMLO analog circuit simulation %s (Nov  5 2008) %s\n"
                       "  Input file %s, Output file %s, Gnuplot file %s\n",
                       kVersion, kContact, infile.c_str(), outfile.c_str(), gnufile.c_str()) +
                  who + " " + t + "\n";
    run.sbanner2 = strf("# ZEMLO analog circuit simulation %s (Nov  5 2008) %s\n"
                        "#  Input file %s, Output file %s, Gnuplot file %s\n#",
                        kVersion, kContact, infile.c_str(), outfile.c_str(), gnufile.c_str()) +
                   who + " " + t;
    run.sbanner3 = strf("/* code generated by\nZEMLO analog circuit simulation %s (Nov  5 2008) %s\n"
                        "Input file %s, Output file %s, Gnuplot file %s \n",
                        kVersion, kContact, infile.c_str(), outfile.c_str(), gnufile.c_str()) +
                   who + " " + t + "*/\n";
    run.info1 = strf("%ld %s", run.seed, t);
}

FILE *tempfile()
{
    return tmpfile();
}

void copytfile(FILE *src, FILE *dst)
{
    rewind(src);
    bool comment = dst != stdout;
    bool line_start = true;
    int c;
    while ((c = getc(src)) != EOF) {
        if (comment && line_start)
            putc('#', dst);
        putc(c, dst);
        line_start = c == '\n';
    }
    if (comment && line_start && ftell(src) > 0)
        putc('#', dst);
    fseek(src, 0, SEEK_END);
    fflush(src);
    fflush(dst);
}

double timeval_subtract(const timeval &t0, const timeval &t1)
{
    long sec = t1.tv_sec - t0.tv_sec;
    long usec = t1.tv_usec - t0.tv_usec;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    return sec + usec * 1e-6;
}

std::string shell_quote(const std::string &text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string command_with_file(const std::string &templ, const std::string &file)
{
    std::string out;
    bool used = false;
    for (size_t i = 0; i < templ.size(); i++) {
        if (templ[i] == '%' && i + 1 < templ.size()) {
            if (templ[i + 1] == 's' && !used) {
                out += shell_quote(file);
                used = true;
                i++;
                continue;
            }
            if (templ[i + 1] == '%') {
                out += '%';
                i++;
                continue;
            }
        }
        out += templ[i];
    }
    return out;
}

void dumpfittemp(FILE *file)
{
    if (!tempfp)
        return;
    copytfile(tempfp, file);
    fclose(tempfp);
    tempfp = nullptr;
}

int kes_main(int argc, char **argv)
{
    // 1. The command line and cleared switches.
    run = RunState();
    run.mainargv.assign(argv, argv + argc);
    ke = Ke();
    circ = Circuit();
    ofp = nullptr;

    // 2. Options.
    std::vector<std::string> args;
    parse_options(argc, argv, args);

    // 3. File arguments.
    if (args.empty() || args.size() > 3) {
        banner("*", "*", "*");
        fputs(run.sbanner.c_str(), stderr);
        for (const char *line : kUsage)
            fputs(line, stderr);
        gerror("usage: kes [options] infile [outfile [gnufile]]\n"
               "           usage: kes [options] basename\n");
    }

    // 4. The quoted command line.
    run.info2 = "\"";
    for (int i = 0; i < argc; i++)
        run.info2 += std::string(argv[i]) + " ";
    run.info2 += "\"";

    // 5. A seed from the time of day, printed so that the run can be repeated.
    if (run.seed == -1) {
        run.seed = (time(nullptr) % 2147483647L) % 86400;
        printf("seed=%ld\n", run.seed);
    }

    // 6. File names and banners.
    derive_file_names(args, run.infile, run.outfile, run.gnufile);
    banner(run.infile, run.outfile, run.gnufile);

    // 7.
    if (!circ.perl1) {
        printf("\n%s", run.sbanner.c_str());
        fflush(stdout);
    }

    // 8. Open the input file and the result table.  A result table or plot
    // file that is the input file itself would destroy the input.
    FILE *input = fopen(run.infile.c_str(), "r");
    if (!input)
        gerror1("cannot open '%s'", run.infile.c_str());
    if (same_file(run.infile, run.outfile) || same_file(run.infile, run.gnufile))
        gerror1("output file would overwrite the input file '%s'", run.infile.c_str());
    ofp = fopen(run.outfile.c_str(), "w");
    if (!ofp)
        gerror1("cannot open '%s'", run.outfile.c_str());

    // 9. Option conflicts.
    if (ke.dsa && ke.crs)
        gerror("'-c' and '-d' mutually exclusive.");
    if (ke.truederivs && ke.fastderivs)
        gerror("'-t' and '-f' mutually exclusive.");

    // 10. Confirmations.
    confirm_switches();

    // 11. Defaults, settings, input.
    init();
    read_init();
    readfile(input);

    // Vector fitting writes its own files and ends the run.
    if (circ.vfit) {
        run_vfit();
        fclose(input);
        close_result_table();
        return 0;
    }

    // 14. The circuit as a whole: mode, columns, scales and the matrix.
    setup_count();
    if (circ.fit) {
        fit_setup();
        // A fit may run for hours: refuse an EAGLE script that would
        // overwrite the input or the data before it starts.
        if (ke.eagle && (same_file(ke.efn, run.infile) || same_file(ke.efn, ke.datafile)))
            gerror1("EAGLE script '%s' would overwrite the input or the data file",
                    ke.efn.c_str());
        rewrite_check(run.infile, {ke.datafile, run.outfile, run.gnufile, ke.efn});
    }

    // Whether the run ends with a plot; plot files that would overwrite a
    // file of the run end it here, before anything is computed.
    const bool plot = plot_check();
    rndgen_check();

    // 15. The report.
    FILE *report = tempfile();
    if (!report)
        gerror("ke cannot open tempfile");
    banner(run.infile, run.outfile, run.gnufile);
    fputs(run.sbanner.c_str(), report);

    // 16.
    timeval start;
    gettimeofday(&start, nullptr);
    if (circ.fit)
        fit({run.info1, run.info2});
    if (circ.rewrite)
        rewrite(input, report, run.infile);

    // 17. Batch mode: the warnings and the report only.
    if (ke.noplot) {
        copytfile(report, ofp);
        if (circ.fit)
            dumpfittemp(ofp);
        write_rndgen(input);
        close_result_table();
        fclose(input);
        return 0;
    }

    // 18. The echo of the input shows the values the fit started from; the
    // final sweep uses the fitted ones.
    if (circ.fit)
        fillstartparam();
    dumpinput(report);
    if (circ.fit)
        fillfinalparam();

    // 19. The final sweep.
    if (circ.cmode)
        compute(ofp);
    else
        computer(ofp, input);
    write_rndgen(input);

    // 20.
    fclose(input);
    copytfile(report, ofp);
    if (circ.fit)
        dumpfittemp(ofp);
    close_result_table();

    // 21.
    if (!circ.perl1) {
        timeval end;
        gettimeofday(&end, nullptr);
        printf("time used: %.3f sec\n", timeval_subtract(start, end));
        fflush(stdout);
    }

    // 22. The gnuplot file, and gnuplot on it.
    if (plot)
        write_plot();
    return 0;
}
