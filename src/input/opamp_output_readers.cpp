// Readers of opdiff, opstab, margin and minmargin.
#include "input/opamp_output_readers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/suggestions.h"
#include "fit/fit_record.h"
#include "input/output_types.h"
#include "input/reader.h"

namespace {

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The opening shared by the four instructions: keyword check, circuit mode,
// outputs from here on; the items, of which at most `max` are allowed.
std::vector<std::string> open_line(const std::string &line, size_t keylen, size_t max)
{
    keyword_check(line, keylen);
    enter_cmode(line);
    lastparam = -1;
    endcomp = 1;
    std::vector<std::string> items = split_words(line.substr(keylen));
    if (items.size() > max)
        gerror1("too many items in line '%s'", line.c_str());
    return items;
}

// One opdiff or opstab item: `member` selects the op-amp's output record,
// `count` is circ.nopdiff or circ.nopstab, `what` the instruction.
void read_op_output_one(const std::string &item, OpOutput OpAmp::*member, int &count,
                        const char *what)
{
    const std::string name = item.substr(0, item.find(':'));
    OutputTypes types;
    read_otype(item.substr(name.size()), types);

    if (same(name, "allop") || same(name, "all")) {
        for (OpAmp &o : circ.oplist) {
            (o.*member).on = 1;
            (o.*member).t = types;
        }
        count = circ.nop;
        return;
    }
    int i = opnr(name);
    if (i < 0)
        gerror(strf("Token '%s' in '%s' unrecognized (op-amp name expected)", item.c_str(), what) +
               did_you_mean(name, opamp_names()));
    OpOutput &out = circ.oplist[i].*member;
    if (out.on) {
        out.t = types;
        message2("WARNING: '%s' for %s already set", what, item.c_str());
        return;
    }
    out.on = 1;
    out.t = types;
    count++;
}

// Appends op-amp i to a margin list unless it is there already; `what`
// names the instruction in the warning.
void add_listed(std::vector<int> &list, int i, const std::string &item, const char *what)
{
    for (int listed : list) {
        if (listed == i) {
            message2("WARNING: '%s' for %s already set", what, item.c_str());
            return;
        }
    }
    list.push_back(i);
}

// Every op-amp in order; a list that held some already warns first.
void list_all(std::vector<int> &list, const std::string &item, const char *what)
{
    if (!list.empty())
        message(strf("'%s' already set for some op-amp. ('%s %s')", what, what, item.c_str()));
    list.clear();
    for (int i = 0; i < circ.nop; i++)
        list.push_back(i);
}

// Length of the decimal number at the start of `word` (sign, digits, point,
// exponent), 0 when it does not begin with one.  No multipliers, no hex, no
// "inf": a margin is a plain number of degrees.
size_t decimal_prefix(const std::string &word)
{
    size_t i = 0, n = word.size();
    auto digit = [&](size_t k) { return k < n && isdigit(static_cast<unsigned char>(word[k])); };
    if (i < n && (word[i] == '+' || word[i] == '-'))
        i++;
    size_t mantissa = i;
    while (digit(i))
        i++;
    bool any = i > mantissa;
    if (i < n && word[i] == '.') {
        i++;
        while (digit(i)) {
            i++;
            any = true;
        }
    }
    if (!any)
        return 0;
    if (i < n && (word[i] == 'e' || word[i] == 'E')) {
        size_t e = i + 1;
        if (e < n && (word[e] == '+' || word[e] == '-'))
            e++;
        if (digit(e)) {
            while (digit(e))
                e++;
            i = e;
        }
    }
    return i;
}

}  // namespace

void read_opdiff(const std::string &line)
{
    for (const std::string &item : open_line(line, 6, 24))
        read_opdiff_one(item);
}

void read_opdiff_one(const std::string &item)
{
    read_op_output_one(item, &OpAmp::opdiff, circ.nopdiff, "opdiff");
}

void read_opstab(const std::string &line)
{
    message("'opstab' is obsolete. Please try 'margin' instead.");
    for (const std::string &item : open_line(line, 6, 25))
        read_opstab_one(item);
    bool any = false;
    for (const OpAmp &o : circ.oplist)
        any = any || o.opstab.on;
    if (!any)
        message1("nothing set in '%s'", line.c_str());
}

void read_opstab_one(const std::string &item)
{
    read_op_output_one(item, &OpAmp::opstab, circ.nopstab, "opstab");
}

void read_margin(const std::string &line)
{
    for (const std::string &item : open_line(line, 6, table_limits().op))
        read_margin_one(item);
    circ.nmargin = static_cast<int>(circ.marginop.size());
    if (circ.nmargin == 0)
        message1("nothing set in '%s'", line.c_str());
}

void read_margin_one(const std::string &item)
{
    if (same(item, "allop") || same(item, "all")) {
        list_all(circ.marginop, item, "margin");
    } else if (same(item, "plot")) {
        circ.marginplot = 1;
    } else {
        int i = opnr(item);
        if (i < 0)
            gerror(strf("Token '%s' in 'margin' unrecognized (op-amp name expected)", item.c_str()) +
                   did_you_mean(item, opamp_names()));
        add_listed(circ.marginop, i, item, "margin");
    }
    circ.nmargin = static_cast<int>(circ.marginop.size());
}

void read_minmargin(const std::string &line)
{
    keyword_check(line, 9);
    if (circ.fit)
        gerror("Please put 'minmargin' BEFORE 'fit'.");
    std::vector<std::string> items = open_line(line, 9, table_limits().op);
    for (const std::string &item : items)
        read_minmargin_one(line, item);
    ke.nminmargin = static_cast<int>(ke.minmarginop.size());
    if (ke.nminmargin == 0) {
        message1("nothing set in '%s'", line.c_str());
        message(items.empty() ? "expected minmargin opname...|all|allop value [mult|nomult]"
                              : "expected minmargin [opname...|all|allop] [value] [mult|nomult]");
        message("  'nomult' (default) = punish multiple UGF, 'mult' = allow (don't care)");
    }
}

void read_minmargin_one(const std::string &line, const std::string &item)
{
    // The number test comes first, so an op-amp whose name begins with a
    // digit cannot be named here.
    size_t len = decimal_prefix(item);
    if (same(item, "allop") || same(item, "all")) {
        list_all(ke.minmarginop, item, "minmargin");
    } else if (len > 0) {
        const std::string number = item.substr(0, len);
        ke.minmargin = strtod(number.c_str(), nullptr);
        if (!std::isfinite(ke.minmargin))
            gerror2("number '%s' is out of range (in '%s')", number.c_str(), line.c_str());
        if (ke.minmargin < 10 || ke.minmargin > 90)
            message1("'%s' in 'minmargin' was read as value in degrees but seems strange",
                     item.c_str());
    } else if (same(item, "mult")) {
        ke.mult = 1;
    } else if (same(item, "nomult")) {
        ke.mult = 0;
    } else {
        int i = opnr(item);
        if (i < 0)
            gerror(strf("Token '%s' in 'minmargin' unrecognized (op-amp name expected)",
                        item.c_str()) +
                   did_you_mean(item, opamp_names()));
        add_listed(ke.minmarginop, i, item, "minmargin");
    }
    ke.nminmargin = static_cast<int>(ke.minmarginop.size());
}
