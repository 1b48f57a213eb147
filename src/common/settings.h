// The settings record `in`: every tolerance, iteration limit, external
// command and plot setting a user may change through the init file
// ("kes.ini").  Filled once per run by read_init() before the input file is
// read; everything else only reads it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int MAXGNUTERM = 10;   // gnuplot terminals of the init file
constexpr int MAXCOMMENT = 10;   // comment markers, the built-in "#" included
constexpr int LINELEN = 512;     // line buffer of the init and input files

// One gnuplot terminal defined by a "gnuterm" block of the init file.
struct GnuTerm {
    std::string name;      // terminal name as written after "gnuterm"
    std::string commands;  // command lines of the block, each ending in "\n"
    std::string suffix;    // plot file suffix; empty unless the terminal writes a file
    int tofile = 0;        // 1 when the terminal writes a file
};

struct Settings {
    std::vector<std::string> comment;  // comment markers; comment[0] is "#"
    int ncomment = 0;
    std::string logfilename;

    double pstep, dep_same_eps, eqsmall, parmin, small, temperature, punish_beta,
        punish_min, deriv_h, endtol, sim_startlen, sim_lenfact, sim_starttol,
        sim_tolfact, sim_endtol, sim_minexittol, sim_tolmin, mar_lameps, mar_lammin,
        mar_lammax, mar_reptol, mar_quickout, spa_reorder, sens_eps;

    std::string gnucommand, perlcommand, kesperl, oplibname;

    std::vector<GnuTerm> gnuterm;  // at most MAXGNUTERM
    int ngnuterm = 0;

    double printtime;

    int dsa_len, dsa_chainlen, dsa_minm12, dsa_maxm, dsa_minm2, dsa_floatavg;
    int dsa_maxchains;  // chains after which the annealing search ends
    double dsa_q, dsa_chi0, dsa_delta, dsa_eps, dsa_reprint;

    int crs_len, crs_mmax, crs_maxo1, crs_maxo2, crs_mintry;
    int crs_maxreject;  // rejected trials in a row that end the random search
    int crs_evalfactor;  // the random search ends after crs_evalfactor crs_mintry
                         // evaluations per parameter
    double crs_mfact, crs_delta, crs_eps, crs_reprint;

    double cobyla_rho0, cobyla_rho1;
    int cobyla_maxfun;
    double cobyla2_ssqlim;

    double marg_f0, marg_fdiv, marg_fmin, marg_step0, marg_dphi, marg_ddb,
        marg_safety, marg_minstep, marg_maxstep, marg_fmax, marg_fprec,
        marg_endgain, marg_endfreq, marg_phasetrackeps, marg_gainzero;
    int marg_allocsize;

    double eval_veryverysmall, eval_verysmall, eval_small, eval_neg, evec_small,
        evec_nearone;
    int findroot_itmax;
    double corr_strong;

    double c0805_l, c0805_c, c0805_ra, c0805_rb;

    int pt;
    double ps, arrowlen, xextra;

    double iir_minstab;
    std::string iir_internal_type, iir_interface_type;
    int iir_single, iir_multi, iir_main, iir_plotonly;

    int rnd_mpf_prec, rnd_mpf_outprec, rnd_mpf_digits;
    double rnd_matexptol, rnd_logmin, rnd_gaussj_small;
    int rnd_matexp_maxit, rnd_debug, rnd_normalize1, rnd_normalize2, rnd_mathprec;

    std::string unisolvecommand;
    int vfitrandom;  // vfit: random starting poles instead of log-spaced ones

    int maxpoints;  // most frequencies a sweep may have
    int csv;        // 1: the result table also as comma-separated values (NAME.csv)
    // Limits of the element tables: resistors, capacitors, inductors,
    // coupled pairs, transmission lines, op-amps and nodes of a circuit.
    int maxr, maxc, maxl, maxm, maxtr, maxop, maxnode;
};

extern Settings in;

// Sets every field of `in` to its built-in default, the comment markers to
// the single "#" and the terminal list to empty.
void init_def();

// init_def(), then reads the init file named by the run (default "kes.ini"),
// found through open_file_with_autopath(..., "ZEMLO_DIR").  Unknown keys and
// unreadable values warn and keep the default; the errors the init file
// format names are fatal.
void read_init();

// Reads one init file from an open stream into `in` (without init_def);
// `name` names it in messages.
void read_init_stream(FILE *fp, const std::string &name = "kes.ini");

// Opens `name` for reading: as given, else in each directory of the
// colon-separated list in environment variable `envvar`, else (when the
// variable is unset) in the installed data directory.  Warns "Path to ..."
// on success and stores the path opened in *found when given; on failure
// warns and ends the run with status 1.
FILE *open_file_with_autopath(const std::string &name, const char *envvar,
                              std::string *found = nullptr);

// The directory searched when ZEMLO_DIR is not set.
extern const char *const kDataDir;
