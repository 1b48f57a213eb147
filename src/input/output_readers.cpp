// Readers of uoutput, ioutput and zin.
#include "input/output_readers.h"

#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/unknowns.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/suggestions.h"
#include "input/output_types.h"
#include "input/reader.h"

void read_uoutput(const std::string &line)
{
    keyword_check(line, 7);
    enter_cmode(line);
    lastparam = -1;
    endcomp = 1;
    std::vector<std::string> items = split_words(line.substr(7));
    if (items.size() > static_cast<size_t>(table_limits().node))
        gerror1("too many items in line '%s'", line.c_str());
    for (const std::string &item : items)
        read_uoutput_one(item);
}

void read_uoutput_one(const std::string &item)
{
    const std::string name = item.substr(0, item.find(':'));
    OutputTypes types;
    read_otype(item.substr(name.size()), types);

    if (strcasecmp(name.c_str(), "all") == 0) {
        circ.uout.clear();
        for (int i = 0; i < circ.nnodes; i++)
            circ.uout.push_back(VoltageOutput{i, types});
        circ.nuout = static_cast<int>(circ.uout.size());
        return;
    }
    if (strcasecmp(name.c_str(), "allop") == 0) {
        circ.uout.clear();
        for (int i = 0; i < circ.nop; i++)
            circ.uout.push_back(VoltageOutput{circ.oplist[i].nodeo, types});
        circ.nuout = static_cast<int>(circ.uout.size());
        return;
    }
    int node = nodenr1(name);
    if (node == NOTFOUND) {
        message("uoutput: node '" + name + "' not found" + did_you_mean(name, node_names()));
        return;
    }
    // Ground is always 0 V; as an output it would only give -inf dB.
    if (node == GNDNODE) {
        message1("uoutput: node '%s' is ground, ignored", item.c_str());
        return;
    }
    int i = uoutset(node);
    if (i >= 0) {
        circ.uout[i].t = types;
        message1("WARNING: 'uoutput' for %s already set", item.c_str());
        return;
    }
    // Only a node not yet in the list is appended, so the list stays below
    // the nodes plus the op-amp outputs of an earlier "allop".
    circ.uout.push_back(VoltageOutput{node, types});
    circ.nuout++;
}

void read_ioutput(const std::string &line)
{
    keyword_check(line, 7);
    enter_cmode(line);
    lastparam = -1;
    endcomp = 1;
    std::vector<std::string> items = split_words(line.substr(7));
    if (items.size() > static_cast<size_t>(table_limits().comp + 1))
        gerror1("too many items in line '%s'", line.c_str());
    for (const std::string &item : items)
        read_ioutput_one(item);
}

void read_ioutput_one(const std::string &item)
{
    const std::string name = item.substr(0, item.find(':'));
    OutputTypes types;
    read_otype(item.substr(name.size()), types);

    if (strcasecmp(name.c_str(), "allop") == 0) {
        circ.iout.clear();
        for (int i = 0; i < circ.nop; i++)
            circ.iout.push_back(CurrentOutput{Unknowns::opamp(i), types});
        circ.niout = static_cast<int>(circ.iout.size());
        return;
    }
    if (strcasecmp(name.c_str(), "all") == 0) {
        circ.iout.clear();
        for (int i = 0; i < Unknowns::currents(); i++)
            circ.iout.push_back(CurrentOutput{i, types});
        circ.niout = static_cast<int>(circ.iout.size());
        return;
    }
    if (strcasecmp(name.c_str(), "iin") == 0) {
        // No component or node can follow an output, so the source current
        // keeps this number: the unknown after all node voltages.
        if (circ.niout > Unknowns::currents())
            gerror("read_ioutput_one: circ.niout>=MAXCOMP");
        circ.iout.push_back(CurrentOutput{Unknowns::source(), types});
        circ.niout++;
        return;
    }
    int cur = curnr(name);
    if (cur < 0)
        gerror(strf("Token '%s' in 'ioutput' unrecognized (component expected)", item.c_str()) +
               did_you_mean(name, current_names()));
    int i = ioutset(cur);
    if (i >= 0) {
        circ.iout[i].t = types;
        message1("WARNING: 'ioutput' for %s already set", item.c_str());
        return;
    }
    // Without repeats the list holds at most every component current and
    // the source current; the check keeps the bound visible.
    if (circ.niout > Unknowns::currents())
        gerror("read_ioutput_one: circ.niout>=MAXCOMP");
    circ.iout.push_back(CurrentOutput{cur, types});
    circ.niout++;
}

void read_zin(const std::string &line)
{
    keyword_check(line, 3);
    enter_cmode(line);
    lastparam = -1;
    // A bare zin leaves an empty text and so gets the default types. A second zin line replaces
    // the types of the first without a warning.
    read_otype(line.substr(3), circ.zin.t);
    circ.zin.on = 1;
}
