// Telling a SPICE netlist from our input, and the warning about node "0".
#include "input/spice_netlist.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "input/reader.h"

namespace {

std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> w;
    size_t pos = line.find_first_not_of(" \t\r\n");
    while (pos != std::string::npos) {
        size_t end = line.find_first_of(" \t\r\n", pos);
        // For the last word end is npos, which as a length makes substr() run to the end of the
        // line; the next line then ends the loop.
        w.push_back(line.substr(pos, end == std::string::npos ? end : end - pos));
        pos = end == std::string::npos ? end : line.find_first_not_of(" \t\r\n", end);
    }
    return w;
}

// Compares whole words, unlike dispatch(), where a keyword only has to begin the line. Otherwise
// the one-letter keywords would match nearly any element name.
bool is_keyword(const std::string &word)
{
    for (const Keyword &k : keyword_table())
        if (strcasecmp(word.c_str(), k.word) == 0)
            return true;
    return false;
}

}  // namespace

bool spice_line(const std::string &line)
{
    static const char *const kDot[] = {
        "ac",    "dc",    "tran",   "op",    "end",  "ends",  "model", "subckt", "include",
        "inc",   "lib",   "param",  "print", "plot", "probe", "control", "endc", "option",
        "options", "noise", "save", "meas", "measure", "temp", "global", "func", "ic"};
    const std::vector<std::string> w = words_of(line);
    if (w.empty())
        return false;
    // A dot alone is no directive. A word such as '.5' gets as far as the list, matches nothing
    // there and is left to the normal readers.
    if (w[0].size() > 1 && w[0][0] == '.') {
        for (const char *d : kDot)
            if (strcasecmp(w[0].c_str() + 1, d) == 0)
                return true;
        return false;
    }
    // An element line: R1, Rload, C2 or L1 with two nodes and a value.
    const char kind = static_cast<char>(tolower(static_cast<unsigned char>(w[0][0])));
    // 'R1 n1 n2 1k' has four words and a name of two characters. Our own 'r r1 1k n1 n2' fails
    // both tests, and a word that is itself a keyword is left to its reader.
    if (w.size() != 4 || w[0].size() < 2 || !strchr("rcl", kind) || is_keyword(w[0]))
        return false;
    for (size_t i = 1; i < w[0].size(); i++)
        if (!isalnum(static_cast<unsigned char>(w[0][i])) && w[0][i] != '_')
            return false;
    // A last word that is no number leaves the line to dispatch() and its own message.
    return reads_as_number(w[3]);
}

void refuse_spice_netlist(const std::string &file, long number, const std::string &line)
{
    gerror(strf("'%s' is a SPICE netlist (line %ld: '%s'): kes reads its own input "
                "language, in which a resistor is 'r r1 1k n1 n2' and ground is 'gnd'; see "
                "the manual, docs/manual.md",
                file.c_str(), number, line.c_str()));
}

void warn_node_zero()
{
    // Nothing to warn about when no node has the name 0 or when it already is the ground node.
    const int zero = nodenr1("0");
    if (zero == NOTFOUND || zero == GNDNODE)
        return;
    // The two nodes of an element may be written in either order.
    auto joins = [zero](int a, int b) {
        return (a == zero && b == GNDNODE) || (a == GNDNODE && b == zero);
    };
    // One resistor, capacitor or inductor between node 0 and gnd is enough to drop the warning,
    // since the two nodes are then connected on purpose or at least visibly.
    for (const Resistor &r : circ.rlist)
        if (joins(r.node1, r.node2))
            return;
    for (const Capacitor &c : circ.clist)
        if (joins(c.node1, c.node2))
            return;
    for (const Inductor &l : circ.llist)
        if (joins(l.node1, l.node2))
            return;
    message("node '0' is an ordinary node, not ground: kes's ground is 'gnd'");
}
