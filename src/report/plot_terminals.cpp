// The check of the plot files before a run computes anything.
#include "report/plot_terminals.h"

#include <vector>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "report/fit_plot.h"
#include "report/pole_zero_plot.h"
#include "report/sens_plot.h"
#include "root/root_record.h"

bool plot_check()
{
    if (opt.noplot)
        return false;
    // gnuplot writes the plot files without asking: one that is a file of
    // this run would destroy the input or the results.
    if (same_file(opt.gnufile, opt.outfile))
        gerror1("the gnuplot file would overwrite the result table '%s'", opt.outfile.c_str());
    const std::string *own[] = {&opt.outfile, &opt.gnufile};
    for (int i = 0; i < circ.ngnuterm; i++) {
        if (!in.gnuterm.at(circ.gnuterm.at(i)).tofile)
            continue;
        for (const std::string *plotfile : {&circ.gnufile.at(i), &circ.gnumfile.at(i)}) {
            check_output_file(*plotfile);
            for (const std::string *file : own)
                if (same_file(*plotfile, *file))
                    gerror2("plot file '%s' would overwrite '%s'", plotfile->c_str(),
                            file->c_str());
        }
    }
    // Root mode and digital filters add the pole-zero map and its pictures.
    if (!circ.cmode && (root.rmode == 1 || root.rmode == 2)) {
        std::vector<std::string> pz = {pole_zero_plot_name(opt.basename)};
        for (int i = 0; i < circ.ngnuterm; i++)
            if (in.gnuterm.at(circ.gnuterm.at(i)).tofile)
                pz.push_back(pole_zero_picture(i));
        for (const std::string &name : pz) {
            check_output_file(name);
            for (const std::string *file : own)
                if (same_file(name, *file))
                    gerror2("plot file '%s' would overwrite '%s'", name.c_str(), file->c_str());
        }
    }
    // `sens` adds the sensitivity plot with its data and pictures.
    if (circ.sens) {
        std::vector<std::string> files = {sens_plot_name(opt.basename),
                                          sens_plot_data_name(opt.basename)};
        for (int i = 0; i < circ.ngnuterm; i++)
            if (in.gnuterm.at(circ.gnuterm.at(i)).tofile)
                files.push_back(sens_plot_picture(i));
        for (const std::string &name : files) {
            check_output_file(name);
            for (const std::string *file : own)
                if (same_file(name, *file))
                    gerror2("plot file '%s' would overwrite '%s'", name.c_str(), file->c_str());
        }
    }
    // A fit's plot writes its points with the model beside the input.
    if (circ.fit) {
        const std::string fitres = fit_plot_name(opt.basename);
        check_output_file(fitres);
        for (const std::string *file : own)
            if (same_file(fitres, *file))
                gerror2("plot file '%s' would overwrite '%s'", fitres.c_str(), file->c_str());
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
