// The input reader: readfile() and the pieces every instruction reader
// shares (keyword check, modes, surplus-text check, word splitting, the
// keyword table).
//
// An instruction reader has the form `void read_xxx(const std::string &line)`
// and receives the whole prepared input line: leading blanks removed,
// comments cut off, line end removed, one blank appended.  Every error of an
// instruction is fatal and names that line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/words.h"

// 1 once an output, noise, fit or sensitivity instruction was read; then no
// component or input may follow.  0 at the start of readfile().
extern int endcomp;

// Index of the fit parameter declared last, or -1; the readers of
// dependent parameters need it.  -1 at the start of readfile().
extern int lastparam;

// Reads the open input file to its end in two passes and dispatches every
// instruction to its reader.  A line that needs preprocessing (a label or
// loop head, or a "$") hands the run to the preprocessing script through
// callperl().  The file stays open, positioned at its end.
void readfile(FILE *file);

// Hands the run to the preprocessing script: execs in.perlcommand with
// in.kesperl and the run's own arguments.  Never returns; fatal when the
// run was itself started by the script (--perl1) or the exec fails.
[[noreturn]] void callperl(const std::string &line);

// Warns "line '%s': text '%s' ignored." when `rest` holds anything but
// blanks, tabs and newlines.
void checkrest(const std::string &line, const std::string &rest);

// Fatal "line '%s': keyword '%s' was found but seems too long" unless the
// character after the first `len` characters of `line` is a blank, a tab or
// a newline (the line always ends in a blank, so a bare keyword passes).
void keyword_check(const std::string &line, size_t len);

// Enters circuit mode (circ.cmode = 1); fatal in root mode.
void enter_cmode(const std::string &line);

// Enters root mode (root.rmode becomes 1 if it was 0); fatal in circuit mode.
void enter_rmode(const std::string &line);

// Every instruction keyword of the input language, for suggestions.
std::vector<std::string> instruction_names();

// Fatal "input line '...':\n missing keyword" for a line that begins with
// no instruction, naming its first word and the nearest instructions
// ("did you mean 'uoutput'?").
[[noreturn]] void unknown_instruction(const std::string &line);

// Names of nodes and components hold at most NAMELEN characters; a longer
// word is fatal rather than silently cut into two fields.
void check_name_length(const std::string &line, const std::string &name);

// The reader of an instruction that this program recognises but does not
// run: ends the run naming the instruction.
[[noreturn]] void not_available(const std::string &line, const char *instruction);

// One entry of the keyword table.
using InstructionReader = void (*)(const std::string &line);
struct Keyword {
    const char *word;            // compared over its length, case ignored
    InstructionReader reader;    // nullptr: recognised, not run (not_available)
    const char *instruction;     // name in the "not available" message; nullptr: `word`
};

// The keyword table in dispatch order: the first keyword that begins a line
// wins, so one-letter keywords come after every longer keyword with the
// same first letter.
const std::vector<Keyword> &keyword_table();
