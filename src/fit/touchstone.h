// Touchstone files (versions 1 and 2): the network parameters of a 1- to
// 4-port that network analysers and RF simulators write, read as the samples
// of one parameter (S21, Y11, ...) over frequency.
//
// The option line "# <unit> <parameter> <format> R <ohms>" gives the
// frequency unit (Hz, kHz, MHz, GHz), the parameter kind (S, Y, Z), the form
// of each value pair (RI real/imaginary, MA magnitude/degrees, DB
// dB/degrees) and the reference resistance; "!" starts a comment anywhere.
// Version 1 files tell their port count by the name (.s1p ... .s4p); a
// version 2 file ("[Version] 2.0") by its "[Number of Ports]" line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Most ports of a file we read (.s4p).
constexpr int kMaxTouchstonePorts = 4;

// The parameter a fit or vfit asks for: kind 'S', 'Y' or 'Z', row and
// column from 1, and whether only its magnitude is fitted (in dB or as a
// linear magnitude).
struct TouchstoneChoice {
    char kind = 'S';
    int row = 0, col = 0;
    enum Form { kComplex, kDb, kAbs } form = kComplex;
    std::string word;  // as the input wrote it, for messages
};

// Reads a type word of the form s21, s21db, s21abs (also y.. and z..,
// letters in any case, row and column one digit each from 1 to 9) into
// `choice`; false when the word has another form.
bool touchstone_word(const std::string &word, TouchstoneChoice *choice);

// The port count a file name announces: N for a name ending in .sNp (any
// letter case, N from 1 to 9), else 0.
int touchstone_ports_of_name(const std::string &name);

// True when `line` (a line starting with "#" after blanks) is an option
// line: every word after the "#" is a frequency unit, a parameter kind, a
// format, "R" or a number, and there is at least a unit or a format.  A data
// file with such a line is a Touchstone file.
bool touchstone_option_line(const std::string &line);

// One sample of the chosen parameter: frequency in Hz, value as real and
// imaginary part (Z in Ohm and Y in Siemens; version 1 files write them
// divided, resp. multiplied, by the reference resistance), and the line of the file where its record starts.
struct TouchstoneSample {
    double f = 0;
    double re = 0, im = 0;
    long line = 0;
};

// Reads the whole file `file` (rewound first; `name` for messages and for
// the port count of a version 1 file) and returns the samples of `choice`
// in the order of the file.  Every malformed line, a missing option line or
// option-line field, a parameter the file does not hold (another kind, a row
// or column beyond its ports), a record cut short and a frequency that does
// not rise are fatal, naming the file and the line.  Lines are bounded by
// `max_line` characters (without the line end); a longer one is fatal,
// naming its number and the bound.
std::vector<TouchstoneSample> read_touchstone(FILE *file, const std::string &name,
                                              const TouchstoneChoice &choice, size_t max_line);
