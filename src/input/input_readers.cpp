// Readers of uinput, iinput and freq.
#include "input/input_readers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "input/reader.h"

namespace {

// The opening of both input readers: keyword, mode, no outputs yet.
void input_start(const std::string &line)
{
    keyword_check(line, 6);
    enter_cmode(line);
    lastparam = -1;
    if (endcomp)
        gerror1("input line '%s':\nSpecify inputs before any outputs", line.c_str());
}

// A source at ground, or between a node and itself, drives nothing: the
// results would be meaningless, so the line is refused.
void check_input_nodes(const std::string &line, int node1, int node2, bool floating)
{
    if (node1 == GNDNODE)
        gerror1("input line '%s':\nthe input node must not be ground", line.c_str());
    if (floating && node1 == node2)
        gerror1("input line '%s':\nthe two input nodes must differ", line.c_str());
}

}  // namespace

void read_uinput(const std::string &line)
{
    input_start(line);
    const std::string text = line.substr(6);
    std::vector<std::string> w = split_words(text);
    double z = 50;
    size_t used = 0;
    bool floating = false;
    // The forms are tried in this order; the first that fits wins.
    if (w.size() >= 3 && atod(w[2], &z, 0, line) == 0) {
        used = 3;
        floating = true;
    } else if (w.size() >= 2 && atod(w[1], &z, 0, line) == 0) {
        used = 2;
    } else if (w.size() >= 2) {
        used = 2;
        floating = true;
        z = 50;
    } else if (w.size() >= 1) {
        used = 1;
        z = 50;
    } else {
        gerror1("input line '%s':\n expected 'node [node2] [impedance]'", line.c_str());
    }
    check_name_length(line, w[0]);
    if (floating)
        check_name_length(line, w[1]);
    std::string rest;
    split_words(text, used, &rest);
    checkrest(line, rest);
    if (circ.uinput != NODEUNUSED || circ.iinput != NODEUNUSED)
        gerror1("input line '%s':\nmore than one input", line.c_str());
    bool defaulted = used == 1 || (used == 2 && floating);
    int node1 = nodenr2(w[0]);
    int node2 = floating ? nodenr2(w[1]) : GNDNODE;
    check_input_nodes(line, node1, node2, floating);
    circ.uinput = circ.inode = node1;
    circ.inode2 = node2;
    circ.zsource = z;
    if (defaulted)
        circ.zdefault = 1;
}

void read_iinput(const std::string &line)
{
    input_start(line);
    const std::string text = line.substr(6);
    std::vector<std::string> w = split_words(text);
    double z = 50;
    size_t used = 0;
    if (w.size() >= 2 && atod(w[1], &z, 0, line) == 0) {
        used = 2;
    } else if (w.size() >= 1) {
        used = 1;
        z = 50;
    } else {
        gerror1("input line '%s':\n expected 'node [impedance]'", line.c_str());
    }
    check_name_length(line, w[0]);
    std::string rest;
    split_words(text, used, &rest);
    checkrest(line, rest);
    if (circ.uinput != NODEUNUSED || circ.iinput != NODEUNUSED)
        gerror1("input line '%s':\nmore than one input", line.c_str());
    int node = nodenr2(w[0]);
    check_input_nodes(line, node, GNDNODE, false);
    circ.iinput = circ.inode = node;
    circ.inode2 = GNDNODE;
    circ.zsource = z;
    if (used == 1)
        circ.zdefault = 1;
}

void read_freq(const std::string &line)
{
    keyword_check(line, 4);
    lastparam = -1;
    if (circ.fsteps != -1 || circ.ftype != -1 || circ.fsource != 0)
        message1("input line '%s': Frequency already defined", line.c_str());

    std::string rest;
    std::vector<std::string> w = split_words(line.substr(4), 4, &rest);
    // steps is a plain integer; what follows its digits in the same word
    // is surplus text like any other.
    long steps = 0;
    bool have_steps = false;
    if (w.size() == 4) {
        const char *s = w[3].c_str();
        char *end = nullptr;
        errno = 0;
        steps = strtol(s, &end, 10);
        have_steps = end != s && errno != ERANGE && steps < INT_MAX && steps > INT_MIN;
        if (have_steps && *end != '\0')
            rest = rest.empty() ? std::string(end) : std::string(end) + " " + rest;
    }
    double fmin = 0, fmax = 0;
    if (!have_steps || atod(w[1], &fmin, 0, line) != 0 || atod(w[2], &fmax, 0, line) != 0)
        gerror1("input line '%s':\n expected 'freq lin/log fmin fmax fsteps'\n", line.c_str());
    checkrest(line, rest);

    if (strncasecmp(w[0].c_str(), "lin", 3) == 0)
        circ.ftype = 1;
    else if (strncasecmp(w[0].c_str(), "log", 3) == 0)
        circ.ftype = 2;
    else if (circ.ftype == -1)
        gerror1("input line '%s':\n expected 'freq lin/log fmin fmax steps'\n", line.c_str());

    if (steps < 0)
        gerror1("input line '%s':\n expected steps<0 illegal'\n", line.c_str());
    if (circ.ftype == 2 && (fmin < 0 || fmax < 0))
        gerror1("input line '%s':\n Negative frequency illegal with log scale'\n", line.c_str());
    // Limits that are numbers can still be so far apart that the step
    // between them is not: every row would be at an infinite frequency.
    if (circ.ftype == 1 && !std::isfinite(fmax - fmin))
        gerror1("input line '%s':\n the step between the frequencies is out of range",
                line.c_str());
    // Every frequency is a row in memory and in the result table: a typing
    // error in the step count must not fill the memory or the disk.
    if (steps + 1 > in.maxpoints)
        gerror3("input line '%s':\n %ld frequencies are more than the limit of %d (setting "
                "'maxpoints' in the init file)",
                line.c_str(), steps + 1, in.maxpoints);
    circ.fmin = fmin;
    circ.fmax = fmax;
    circ.fsteps = static_cast<int>(steps);
    circ.fsource = 1;
}
