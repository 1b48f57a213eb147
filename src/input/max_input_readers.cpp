// Readers of maxinput and maxsignal.
#include "input/max_input_readers.h"

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/suggestions.h"
#include "input/reader.h"

namespace {

// Shared opening of both readers. The already-set test relies on circ.maxinput being 0 until one
// of them stores 1, 2 or 3, so each reader must call this before it writes the field.
void open_line(const std::string &line, size_t keylen)
{
    keyword_check(line, keylen);
    enter_cmode(line);
    // From here on uinput and iinput lines are refused, because input_start tests this flag.
    endcomp = 1;
    if (circ.maxinput)
        gerror1("line '%s':\nmaxinput/maxsignal already set.", line.c_str());
}

}  // namespace

void read_maxinput(const std::string &line)
{
    open_line(line, 8);
    circ.maxinput = 1;
    std::string rest = line.substr(8);
    size_t first = rest.find_first_not_of(" \t\n");
    if (first != std::string::npos)
        checkrest(line, rest.substr(first, rest.find_last_not_of(" \t\n") + 1 - first));
}

void read_maxsignal(const std::string &line)
{
    open_line(line, 9);
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(9), 1, &rest);
    const std::string name = w.empty() ? std::string() : w[0];
    // Nodes are looked up before component currents, so a name that fits both means the node; an
    // empty name skips both look-ups and ends in the error below.
    int node = name.empty() ? NOTFOUND : nodenr1(name);
    if (node != NOTFOUND) {
        circ.maxinput = 2;
        circ.maxsignal = node;
    } else {
        int cur = name.empty() ? -1 : curnr(name);
        if (cur < 0)
            gerror(strf("input line '%s':\n nodename/compname expected instead of '%s'",
                        line.c_str(), name.c_str()) +
                   did_you_mean(name, signal_names()) + "\n");
        circ.maxinput = 3;
        circ.maxsignal = cur;
    }
    checkrest(line, rest);
}
