// The run: options, file names, banners and the order of a run.
#include "run/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <getopt.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "circuit/circuit.h"
#include "circuit/lane_kernel_choice.h"
#include "circuit/margin.h"
#include "circuit/sweep.h"
#include "common/banner.h"
#include "common/clock.h"
#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/original_input.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/random.h"
#include "common/result_table.h"
#include "common/sens_table.h"
#include "common/settings.h"
#include "common/shell_command.h"
#include "common/temp_files.h"
#include "common/version.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/rewrite.h"
#include "fit/ssq.h"
#include "input/reader.h"
#include "report/column_names.h"
#include "report/fit_plot.h"
#include "report/gnuplot_file.h"
#include "report/iir_plot.h"
#include "report/margin_plot.h"
#include "report/noise_rms.h"
#include "report/plot_terminals.h"
#include "report/pole_zero_plot.h"
#include "report/sens_plot.h"
#include "report/run_report.h"
#include "root/iir_cfile.h"
#include "root/iir_max.h"
#include "root/iir_stability.h"
#include "root/iir_start.h"
#include "root/noise_generator.h"
#include "root/root_record.h"
#include "root/root_sweep.h"
#include "run/run_init.h"
#include "run/setup_count.h"
#include "run/vfit_run.h"

namespace {

// The options, one line each: printed by --help and with the usage.
const char *const kUsage[] = {
    "Options:\n",
    "-f file  --initfile=file   Use file as init file\n",
    "-c   --crs       Use Controlled Random Search algorithm\n",
    "-d   --dsa       Use Direct Search Simulated Annealing algorithm\n",
    "-0   --nofit     Skip fit, but plot everything with starting values\n",
    "-n   --noplot    Skip the final sweep and the plot: the table holds only the report\n",
    "--nognuplot      Sweep and write the table and the gnuplot file, but don't start gnuplot\n",
    "-e   --exp       exponential notation in output ('1.4e4' instead of '14k')\n",
    "-r   --random    Randomize starting values\n",
    "-s x --seed=x    Use the integer x as random seed\n",
    "-p   --powell    Use Powell's COBYLA2 algorithm (not recommended)\n",
    "--powell2        Use the alternative COBYLA2 variant (experimental)\n",
    "--nosimplex      Fit without the Simplex stage (Marquardt only)\n",
    "--nomarq         Fit without the Marquardt stage (Simplex only)\n",
    "--truederivs     Marquardt always takes derivatives of the whole objective (sees penalties)\n",
    "--fastderivs     Marquardt always takes the fast Gauss-Newton derivatives\n",
    "--noprogress     Don't print number of function evaluations\n",
    "--verbose        Also print the internal listings of a run\n",
    "--csv            Also write the result table as comma-separated values (NAME.csv)\n",
    "-h   --help      Print these options and exit\n",
    "--version        Print the version and exit\n",
};

const char *const kUsageLines =
    "usage: kes [options] infile [outfile [gnufile]]\n"
    "       kes [options] basename   (reads basename.kes)\n";

const char *const kManualHint =
    "The reference manual is docs/manual.md in the source tree; once installed, 'man kes'.\n";

void print_help()
{
    fputs(kUsageLines, stdout);
    fputc('\n', stdout);
    for (const char *line : kUsage)
        fputs(line, stdout);
    fputc('\n', stdout);
    fputs(kManualHint, stdout);
}

void print_version()
{
    printf("kes %s (ZEMLO analog circuit simulation)\n", kVersion);
    printf("Questions and reports: %s\n", kContact);
}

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
    enum {
        NOPROGRESS = 256, NOSIMPLEX, NOMARQ, TRUEDERIVS, FASTDERIVS, POWELL2, PERL1, VERBOSE,
        VERSION, CSV, NOGNUPLOT
    };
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
        {"verbose", no_argument, nullptr, VERBOSE},
        {"csv", no_argument, nullptr, CSV},
        {"nognuplot", no_argument, nullptr, NOGNUPLOT},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // a full reset, so that a second run in one process parses afresh
    int c;
    while ((c = getopt_long(argc, argv, "edc0nrs:pf:h", longopts, nullptr)) != -1) {
        switch (c) {
        case 'f': opt.initfile = optarg; break;
        case 'c': opt.crs = 1; break;
        case 'd': opt.dsa = 1; break;
        case '0': opt.nofit = 1; break;
        case 'n': opt.noplot = 1; break;
        case 'e': opt.exp = 1; break;
        case 'r': opt.random = 1; break;
        case 'p': opt.powell = 1; break;
        // --seed without a value leaves the seed unset: the run then takes
        // the time-of-day seed and prints it, as without the option.
        case 's':
            if (optarg)
                opt.seed = read_seed(optarg);
            break;
        case NOPROGRESS: opt.noprogress = 1; break;
        case NOSIMPLEX: opt.nosimplex = 1; break;
        case NOMARQ: opt.nomarq = 1; break;
        case TRUEDERIVS: opt.truederivs = 1; break;
        case FASTDERIVS: opt.fastderivs = 1; break;
        case POWELL2: opt.powell2 = 1; break;
        case PERL1: opt.perl1 = 1; break;
        case VERBOSE: opt.verbose = 1; break;
        case CSV: opt.csv = 1; break;
        case NOGNUPLOT: opt.nognuplot = 1; break;
        case 'h': opt.help = 1; break;
        case VERSION: opt.version = 1; break;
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

void confirm_switches()
{
    struct Confirm {
        int set;
        const char *text;
    };
    const Confirm confirms[] = {
        {opt.nosimplex, "Option 'no simplex' set: the local fit uses Marquardt only."},
        {opt.nomarq, "Option 'no Marquardt' set: the local fit uses the simplex only."},
        {opt.dsa, "Option 'use DSA' set."},
        {opt.crs, "Option 'use CRS' set."},
        {opt.powell, "Option 'use Powell (COBYLA)' set."},
        {opt.powell2, "Option 'use alternative Powell (COBYLA)' set. Experimental!"},
        {opt.truederivs, "Option 'use true derivatives' set."},
        {opt.fastderivs, "Option 'use fast derivatives' set."},
        {opt.random, "Option 'randomize' set."},
        {opt.nofit, "Option 'no fit' set."},
        {opt.noplot, "Option 'no plot' set."},
        {opt.nognuplot, "Option 'no gnuplot' set: the plot files are written, gnuplot is not started."},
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
    check_output_file(root.rndgencfile);
    for (const std::string *file : {&opt.outfile, &opt.gnufile})
        if (same_file(root.rndgencfile, *file))
            gerror2("noise generator file '%s' would overwrite '%s'", root.rndgencfile.c_str(),
                    file->c_str());
}

// The result table is named before the input is read, but the files the
// input names (the measured data, the op-amp library) are known only
// afterwards.  The table is written under a new name beside its own from
// the start (so that no file or link of its name is written through), and
// takes its name only at the end of the run, once it is checked that no
// file the run reads is lost to it.
std::unique_ptr<OutputFile> result_table;
bool files_known = false;  // the input has been read: every file it names is known

void prepare_result_table()
{
    files_known = false;
    ofp = nullptr;
    result_table.reset();
    result_table.reset(new OutputFile(opt.outfile));
    ofp = result_table->get();
}

// Once the input has been read: the table must not replace a file it named.
void open_result_table()
{
    if (result_table)
        check_output_file(opt.outfile);
    files_known = true;
}

// Gives the table its name; fatal "cannot write '%s'" when it could not be
// written whole.
void close_result_table()
{
    if (!result_table)
        return;
    ofp = nullptr;
    std::unique_ptr<OutputFile> table = std::move(result_table);
    table->commit();
}

// A run that fails still leaves the warnings and whatever else it wrote in
// the table, as long as that overwrites nothing the run reads.  Before the
// input has been read whole, the files it names are not all known: the
// table then replaces no existing file (it might be the data).
void close_result_table_after_failure()
{
    struct stat st;
    try {
        if (files_known || lstat(opt.outfile.c_str(), &st) != 0) {
            open_result_table();
            close_result_table();
        }
    } catch (const FatalError &) {
    }
    ofp = nullptr;
    result_table.reset();
}

// Copies a temporary part of the report into the table; fatal when the
// copy is incomplete (a full disk under TMPDIR or under the table).
void copy_into_table(FILE *part)
{
    if (!copytfile(part, ofp))
        gerror1("cannot write the report into '%s' (a full disk?)", opt.outfile.c_str());
}

// The noise generator of a root-mode run, written at its end.
void write_rndgen(FILE *input)
{
    if (circ.cmode || !root.rndgen)
        return;
    RndgenRun r;
    r.input = input;
    r.banner = run.sbanner3;
    r.base = opt.basename;
    rndgen(r);
}

// The comma-separated copy of the result table, when --csv or the init
// key csv asks for one: the table's name with ".csv" for its extension.
// It must be none of the files the run reads or writes; "" for none.
std::string csv_file_name()
{
    if (!opt.csv && !in.csv)
        return "";
    const size_t slash = opt.outfile.rfind('/');
    const size_t dot = opt.outfile.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string name = (extension ? opt.outfile.substr(0, dot) : opt.outfile) + ".csv";
    check_output_file(name);
    for (const std::string *own : {&opt.outfile, &opt.gnufile})
        if (same_file(name, *own))
            gerror2("the CSV table '%s' would overwrite '%s'", name.c_str(), own->c_str());
    return name;
}

// Writes a gnuplot command file through `write(stream)`; the file appears
// only when it is complete.
template <class Write>
void write_command_file(const std::string &name, Write write)
{
    OutputFile file(name);
    write(file.get());
    file.commit();
}

// Runs gnuplot on a written command file through the configured command,
// the file name quoted for the shell.  gnuplot's exit status is not
// examined: its own messages tell the user what went wrong.
void run_gnuplot(const std::string &name)
{
    if (opt.nognuplot) {
        printf(" gnuplot not started (--nognuplot)\n");
        fflush(stdout);
        return;
    }
    const std::string command = command_with_file(in.gnucommand, name);
    printf(" calling gnuplot with %s\n", command.c_str());
    fflush(stdout);
    fflush(stderr);
    int status = system(command.c_str());
    (void)status;
}

// Writes the gnuplot file of the run and, unless the run was started by the
// preprocessing script, runs gnuplot on it.  The result table is complete
// by now.
void write_plot()
{
    if (!opt.perl1) {
        printf("writing gnuplot batch file...");
        fflush(stdout);
    }
    // A fit's plot draws the start curve and the residuals from the model at
    // the data frequencies; the model is left at the fitted values.
    std::string fitres;
    if (circ.fit && !ke.d.empty()) {
        std::vector<std::complex<double>> final_values, start_values;
        const bool ok = fitted_at_data(pfinal, final_values) && fitted_at_data(pstart, start_values);
        fillfinalparam();
        if (ok) {
            fitres = fit_plot_name(opt.basename);
            write_fit_plot_data(fitres, final_values, start_values);
        }
    }
    write_command_file(opt.gnufile, [&](FILE *fp) { gnufile(fp, opt.outfile, fitres); });
    if (!opt.perl1)
        run_gnuplot(opt.gnufile);
    // The sensitivities over frequency, when `sens` ran.
    if (circ.sens && sens_plot_wanted()) {
        const std::string data = sens_plot_data_name(opt.basename);
        const std::string sens = sens_plot_name(opt.basename);
        write_sens_plot_data(data);
        write_command_file(sens, [&](FILE *fp) { write_sens_plot(fp, data); });
        if (!opt.perl1)
            run_gnuplot(sens);
    }
    // Root mode and digital filters: the pole-zero map as a plot of its own.
    if (!circ.cmode && (root.rmode == 1 || root.rmode == 2)) {
        const std::string pz = pole_zero_plot_name(opt.basename);
        const PoleZeroMap map = root_pole_zero_map();
        write_command_file(pz, [&](FILE *fp) {
            write_pole_zero_plot(fp, map, pole_zero_title(map, opt.basename));
        });
        if (!opt.perl1)
            run_gnuplot(pz);
    }
}

// The plots of the maximum-input estimation, when a terminal is selected.
void iir_plots(const std::string &datafile)
{
    if (circ.ngnuterm == 0)
        return;
    const std::string gain = iir_gain_plot_name(), range = iir_range_plot_name();
    write_command_file(gain, [&](FILE *fp) { iirgnu_gain(fp, datafile); });
    if (!opt.perl1) {
        printf(" calling gnuplot for IIRTEST...");
        run_gnuplot(gain);
    }
    write_command_file(range, [&](FILE *fp) { iirgnu_range(fp, datafile); });
    if (!opt.perl1) {
        printf(" calling gnuplot for IIRMAX...");
        run_gnuplot(range);
    }
}

// The analyses of a digital filter after its sweep: the stability report,
// the C code (unless the root search failed) and the maximum-input
// estimation with its plots.
void iir_analysis(FILE *input)
{
    if (iirstab() && root.cfile)
        iir_cfile(input, run.sbanner3);
    if (root.iirmax && iirmax(circ))
        iir_plots(iir_max_file_name());
}

// A file that the digital-filter analyses would write must be none of the
// files the run reads, nor the result table or the gnuplot file.
void check_written_file(const std::string &name, const char *what)
{
    check_output_file(name);
    for (const std::string *own : {&opt.outfile, &opt.gnufile})
        if (same_file(name, *own))
            gerror2("the %s '%s' would overwrite '%s'", what, name.c_str(), own->c_str());
}

// The files and frequencies of the digital-filter analyses after the
// sweep, checked before anything is computed.
void check_iir_files()
{
    if (root.rmode != 2 || opt.noplot)
        return;
    if (root.cfile)
        check_written_file(root.cfn, "C code file");
    if (!root.iirmax)
        return;
    iir_max_frequencies(circ);
    check_written_file(iir_max_file_name(), "maximum-input file");
    if (circ.ngnuterm == 0)
        return;
    check_written_file(iir_gain_plot_name(), "gnuplot file");
    check_written_file(iir_range_plot_name(), "gnuplot file");
    for (int i = 0; i < circ.ngnuterm; i++)
        if (in.gnuterm.at(circ.gnuterm.at(i)).tofile)
            for (int number : {1, 2})
                check_written_file(iir_plot_output(i, number), "plot file");
}

// The phase-margin searches of the final sweep, each followed by its data
// file when a margin plot is asked for; then the margin plot.
void phase_margins()
{
    std::vector<MarginResult> results;
    std::vector<MarginRange> ranges;
    for (int iop : circ.marginop) {
        results.push_back(margin(iop, circ.marginplot != 0));
        if (circ.marginplot)
            ranges.push_back(write_margin_data(results.back(), opt.basename, run.sbanner2));
    }
    if (circ.marginplot)
        marginplot(results, ranges, opt.basename);
}

// What a run does between opening the input and creating the result table:
// the option conflicts and confirmations, the defaults, the settings and the
// input with the files it names.
void read_run_files(FILE *input)
{
    if (opt.dsa && opt.crs)
        gerror("'-c' and '-d' mutually exclusive.");
    if (opt.truederivs && opt.fastderivs)
        gerror("'-t' and '-f' mutually exclusive.");
    confirm_switches();
    init();
    read_init();
    readfile(input);
}

// The run once its input is open and its result table prepared: reads the
// input and the files it names, then computes, writes and plots.  The
// caller closes the input, however the run ends.
int run_files(FILE *input)
{
    read_run_files(input);
    open_result_table();

    // A digital filter still to be derived from its analog prototype:
    // the start file, then the run goes on with the prototype.
    if (root.rmode == 3) {
        check_written_file(iir_start_file_name(), "start file");
        iirstart(opt.outfile, input, login_name());
    }

    // Vector fitting writes its own files and ends the run.
    if (circ.vfit) {
        run_vfit();
        close_result_table();
        return 0;
    }

    // The circuit or transfer function as a whole: mode, columns, scales
    // and the matrix; then the fit's set-up.
    setup_count();
    if (circ.fit) {
        fit_setup();
        // A fit may run for hours: the files it writes are checked before
        // it starts.
        if (ke.eagle)
            check_output_file(ke.efn);
        check_output_file(opt.basename + ".tmp");
        check_output_file(in.logfilename);
        rewrite_check(opt.infile, {opt.outfile, opt.gnufile, ke.efn});
    }

    // Whether the run ends with a plot; plot files that would overwrite a
    // file of the run end it here, before anything is computed.
    const bool plot = plot_check();
    // The sensitivity plot draws every entry at every frequency of the sweep.
    if (plot && circ.sens)
        sens_keep_curves(circ.fsteps < 100000 ? static_cast<size_t>(circ.fsteps) + 1 : 0);
    // The data file and the library are known now: the plot file must be
    // neither, or a fit would be lost when the plot is written.
    if (plot)
        check_output_file(opt.gnufile);
    rndgen_check();
    check_iir_files();
    margin_files_check(opt.basename, {opt.outfile, opt.gnufile, ke.eagle ? ke.efn : std::string()});
    const std::string csv = csv_file_name();

    // The report collects the banner, the fit and the echo of the input;
    // it goes to the end of the result table.
    std::unique_ptr<FILE, int (*)(FILE *)> report_file(tempfile(), fclose);
    FILE *report = report_file.get();
    if (!report)
        gerror("ke cannot open tempfile");
    banner(opt.infile, opt.outfile, opt.gnufile);
    fputs(run.sbanner.c_str(), report);

    // The time used counts the fit and the final sweep.
    timeval start;
    gettimeofday(&start, nullptr);
    if (circ.fit)
        fit({run.info1, run.info2});
    const bool rewritten = !circ.rewrite || rewrite(input, report, opt.infile);

    // Batch mode: the warnings and the report only.
    if (opt.noplot) {
        copy_into_table(report);
        if (circ.fit)
            dumpfittemp(ofp);
        write_rndgen(input);
        close_result_table();
        if (!rewritten)
            gerror("the fitted values were not written back (see the messages above)");
        return 0;
    }

    // The echo of the input shows the values the fit started from; the
    // final sweep uses the fitted ones.
    if (circ.fit)
        fillstartparam();
    dumpinput(report);
    if (circ.fit)
        fillfinalparam();

    res_column_names(result_column_names());
    res_csv_file(csv);
    if (circ.cmode) {
        compute(ofp, phase_margins);
        if (circ.nnoise > 0)
            noise_rms_report(report);
    } else
        computer(ofp, input, circ);
    if (root.rmode == 2)
        iir_analysis(input);
    write_rndgen(input);

    copy_into_table(report);
    if (circ.fit)
        dumpfittemp(ofp);
    close_result_table();

    if (!opt.perl1) {
        timeval end;
        gettimeofday(&end, nullptr);
        printf("time used: %.3f sec\n", timeval_subtract(start, end));
        fflush(stdout);
    }

    // The gnuplot file, and gnuplot on it.
    if (plot)
        write_plot();
    if (!rewritten)
        gerror("the fitted values were not written back (see the messages above)");
    return 0;
}


}  // namespace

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
        opt.basename = stem;
        return;
    }
    std::string stem = cut_at(args[0], ".");
    infile = args[0];
    outfile = args[1];
    gnufile = args.size() == 3 ? args[2] : stem + ".gnu";
    opt.basename = stem;
}

void dumpfittemp(FILE *file)
{
    if (!tempfp)
        return;
    const bool ok = copytfile(tempfp, file);
    fclose(tempfp);
    tempfp = nullptr;
    if (!ok)
        gerror("cannot write the fit report into the result table (a full disk?)");
}

int kes_main(int argc, char **argv)
{
    // A run starts from a clean command-line record and no result table.
    run = RunState();
    opt = Options();
    opt.mainargv.assign(argv, argv + argc);
    ofp = nullptr;

    std::vector<std::string> args;
    parse_options(argc, argv, args);
    // The solver's vector loops, as KES_SIMD asks (by default the widest).
    apply_lane_width_setting();

    // A request for help or the version is answered whatever else the
    // command line holds, and nothing is read or written.
    if (opt.help || opt.version) {
        if (opt.help)
            print_help();
        else
            print_version();
        fflush(stdout);
        return 0;
    }

    // One to three file arguments, else the usage.
    if (args.empty() || args.size() > 3) {
        banner("*", "*", "*");
        fputs(run.sbanner.c_str(), stderr);
        for (const char *line : kUsage)
            fputs(line, stderr);
        gerror("usage: kes [options] infile [outfile [gnufile]]\n"
               "           usage: kes [options] basename\n");
    }

    // The quoted command line, for the fit's log.
    run.info2 = "\"";
    for (int i = 0; i < argc; i++)
        run.info2 += std::string(argv[i]) + " ";
    run.info2 += "\"";

    // A seed from the time of day, printed so that the run can be repeated.
    if (opt.seed == -1) {
        opt.seed = (time(nullptr) % 2147483647L) % 86400;
        printf("seed=%ld\n", opt.seed);
    }

    derive_file_names(args, opt.infile, opt.outfile, opt.gnufile);
    banner(opt.infile, opt.outfile, opt.gnufile);

    if (!opt.perl1) {
        printf("\n%s", run.sbanner.c_str());
        fflush(stdout);
    }

    // Open the input file and prepare the result table.  No file the run
    // writes may be the input file itself.
    FILE *input = fopen(opt.infile.c_str(), "r");
    if (!input)
        gerror1("cannot open '%s'", opt.infile.c_str());
    std::unique_ptr<FILE, int (*)(FILE *)> input_file(input, fclose);
    clear_protected_files();
    protect_file(opt.infile, "input file");
    // An expanded copy: the file the user wrote is the input to protect.
    load_original_input(opt.perl1 != 0);
    check_output_file(opt.gnufile);
    prepare_result_table();
    try {
        return run_files(input);
    } catch (...) {
        close_result_table_after_failure();
        throw;
    }
}

