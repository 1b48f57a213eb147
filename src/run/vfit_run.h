// The vector-fitting run: the measured data of the `vfit` instruction
// handed to the vector fitting, which writes its own files.
#pragma once

#include <string>

// Runs the vector fitting on the data read for the `vfit` instruction
// (ke.d, circ.vfitmin, circ.vfitmax) and writes opt.basename + "_vfit.kes"
// with the data file, type and weighting of the instruction.  The root
// refiner is in.unisolvecommand (see vfit_refiner); the details of the fit
// are printed with --verbose only.  Fatal: a data point without phase, or
// a result file "<base>_vfit.kes" that is the input file or the data file;
// and the fatal errors of vfit().
void run_vfit();

// The command that runs the root refiner: "" for MPSolve's library in
// process when `command` names it (refiner_is_builtin); a bare program
// name (no "/", no blank) is looked for as an executable in the directories of ZEMLO_DIR
// (or the installed data directory when it is not set), like the other
// data of the program, and then given as its quoted path; not found there,
// or any other text, the command is used as written (the shell then looks
// a bare name up in PATH).  The working directory is not searched.
std::string vfit_refiner(const std::string &command);
