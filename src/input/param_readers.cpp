// Readers of param, sparam, pparam and rparam.
#include "input/param_readers.h"

#include <cmath>
#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/settings.h"
#include "common/suggestions.h"
#include "fit/fit_record.h"
#include "input/param_names.h"
#include "input/reader.h"

namespace {

// Both resolvers also set the fitted mark on what they find, so calling this changes the model,
// not just looks it up. rmodepar has no coupling argument, hence the reset to false first.
double *resolve(const std::string &name, bool *coupling)
{
    *coupling = false;
    return circ.cmode ? cmodepar(name, coupling) : rmodepar(name);
}

// The fitted mark is already set by the time this runs, so it cannot tell a new use from an old
// one. Comparing addresses can, and it also catches two spellings of one value, such as pole:f and
// pole2:f when pole 2 was declared last.
bool in_use(const double *target)
{
    for (const FitParam &pap : ke.param) {
        if (pap.p == target)
            return true;
        for (int k = 0; k < pap.ndep; k++)
            if (pap.dep[k] == target)
                return true;
    }
    return false;
}

// Fatal "parameter not found" with the nearest names of the circuit.
[[noreturn]] void not_found(const std::string &line, const std::string &name)
{
    std::vector<std::string> known = {"factor"};
    for (const std::string &c : current_names())
        known.push_back(c);
    for (const MutualInductance &m : circ.mlist)
        known.push_back(m.name);
    // Lines and op-amps are addressed as head:field, so each field is added as a full name like
    // op1:gbw for the nearest-name search.
    for (const TransmissionLine &t : circ.trlist)
        for (const char *field : {":len", ":z0", ":c", ":r", ":g", ":fg"})
            known.push_back(t.name + field);
    for (const OpAmp &o : circ.oplist)
        for (const char *field : {":gbw", ":a0", ":un", ":uc", ":in", ":ic", ":delay"})
            known.push_back(o.name + field);
    gerror(strf("input line '%s':\nparameter not found: '%s'", line.c_str(), name.c_str()) +
           did_you_mean(name, known));
}

// Resolves the name of a parameter or dependent; fatal when it names
// nothing or a value that is fitted already.
double *target_of(const std::string &line, const std::string &name, bool *coupling)
{
    double *p = resolve(name, coupling);
    if (!p)
        not_found(line, name);
    if (in_use(p))
        gerror2("Line '%s':\nparameter %s already in use", line.c_str(), name.c_str());
    return p;
}

// The dependent-parameter lines: `type` is DEP_SAME, DEP_PROP or DEP_RECIP.
void read_dependent(const std::string &line, int type)
{
    keyword_check(line, 6);
    endcomp = 1;
    // lastparam is the index of the latest param line. Output readers reset it to -1, while
    // dependent lines leave it alone, so several of them can follow one parameter.
    if (lastparam < 0 || lastparam >= ke.nparam)
        gerror1("input line '%s':\nspecify dependent parameter immediately after primary parameter",
                line.c_str());
    std::string rest;
    // sparam takes one word and the others two; whatever follows lands in rest and goes to
    // checkrest.
    std::vector<std::string> w = split_words(line.substr(6), type == DEP_SAME ? 1 : 2, &rest);
    const char *expected = type == DEP_SAME   ? "input line '%s':\n expected 'name'"
                           : type == DEP_PROP ? "input line '%s':\n expected 'name [factor]'"
                                              : "input line '%s':\n expected 'name factor'";
    double k = 0;
    if (w.empty() || (w.size() == 2 && atod(w[1], &k, 1, line) != 0))
        gerror1(expected, line.c_str());
    check_name_length(line, w[0]);
    checkrest(line, rest);
    const bool has_factor = w.size() == 2;
    const std::string &name = w[0];

    FitParam &pap = ke.param[lastparam];
    if (pap.ndep >= MAXDEP)
        gerror1("Too many dependent parameters in line '%s'", line.c_str());
    bool coupling;
    double *dep = target_of(line, name, &coupling);

    // Both values are read before anything is written, because a missing factor is derived from
    // them.
    const double v = *pap.p, old = *dep;
    double now = old;
    switch (type) {
    case DEP_SAME:
        now = v;
        break;
    case DEP_PROP:
        if (has_factor) {
            now = k * v;
        } else {
            // The factor is chosen so that the dependent keeps its value: with the parameter at 2
            // and the dependent at 10, k becomes 5 and now stays 10.
            k = old / v;
            message2("Factor for parameter %s set to %s", name.c_str(), xform(k).c_str());
        }
        break;
    // DEP_RECIP is the remaining type. Without a factor the product is kept: a parameter at 4 and
    // a dependent at 5 give k = 20.
    default:
        if (has_factor) {
            now = k / v;
        } else {
            k = old * v;
            message2("Factor for parameter %s set to %s", name.c_str(), xform(k).c_str());
        }
        break;
    }
    // A factor from a parameter at 0, or a reciprocal of 0, would put an
    // infinite value into the model.
    if (!std::isfinite(k) || !std::isfinite(now))
        gerror2("Line '%s':\nparameter %s is 0, so the dependent value is not defined",
                line.c_str(), pap.name.c_str());
    if (now != old) {
        // A change within dep_same_eps is applied silently. The negated test also reports a ratio
        // that is infinite, as when now is 0.
        double ratio = old / now;
        if (!(ratio >= 1 - in.dep_same_eps && ratio <= 1 + in.dep_same_eps))
            message(strf("parameter %s changed from %g to %g according to %s", name.c_str(), old,
                         now, pap.name.c_str()));
        *dep = now;
    }
    // The four dep arrays run in parallel, so slot j must be filled in each of them.
    const int j = pap.ndep++;
    pap.depname[j] = name;
    pap.dep[j] = dep;
    pap.deptype[j] = type;
    pap.depfactor[j] = type == DEP_SAME ? 0 : k;
}

}  // namespace

void read_param(const std::string &line)
{
    keyword_check(line, 5);
    endcomp = 1;
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(5), 4, &rest);
    double min = 0, max = 0;
    if (w.size() < 3 || atod(w[1], &min, 1, line) != 0 || atod(w[2], &max, 1, line) != 0)
        gerror1("input line '%s':\n expected 'name min max'", line.c_str());
    check_name_length(line, w[0]);
    const std::string &name = w[0];

    FitParam pap;
    pap.name = name;
    if (w.size() == 4 && strcasecmp(w[3].c_str(), "lin") == 0) {
        pap.lin = 1;
        checkrest(line, rest);
        if (min > max)
            gerror1("input line '%s':\nmin <= max !", line.c_str());
    } else {
        // A fourth word other than lin is treated as trailing text, so it is put back in front of
        // the rest before the check.
        if (w.size() == 4)
            checkrest(line, rest.empty() ? w[3] : w[3] + " " + rest);
        if (min < 0 || min > max)
            gerror2("input line '%s':\n0 <= min <= max required!\n\t maybe linear parameter "
                    "'%s lin' ?",
                    line.c_str(), line.c_str());
        // Logarithmic limits are divided and passed to log() below, so a minimum of 0 cannot stay.
        // If both limits were 0, they become parmin and 1.1 times parmin, which keeps them apart.
        if (min < in.parmin) {
            min = in.parmin;
            message("Minimum set to in.parmin");
        }
        if (max < in.parmin) {
            max = 1.1 * in.parmin;
            message("Maximum set to 1.1*in.parmin");
        }
    }
    if (ke.nparam >= MAXPARAM)
        gerror1("input line '%s':\ntoo many parameters", line.c_str());

    bool coupling;
    double *p = resolve(name, &coupling);
    if (coupling && max > 1)
        gerror1("mutual inductance upper limit must be <= 1 in line %s", line.c_str());
    if (!p)
        not_found(line, name);
    if (*p < min || *p > max) {
        *p = *p < min ? min : max;
        message2("Parameter %s was out of bounds, now set to %s", name.c_str(), xform(*p).c_str());
    }
    // The parameter holds a bare address into the model, so the element must not move in memory
    // afterwards.
    pap.p = p;
    pap.min = min;
    pap.max = max;
    if (pap.lin) {
        pap.alpha = 1.57 / ((max - min) * in.punish_beta);
        pap.tmin = min;
        pap.tmax = max;
    } else {
        // The two forms meet at max/min = 2, where the ratio minus 1 is 1. A narrower range is
        // steeper: a ratio of 1.5 doubles alpha.
        pap.alpha = max / min > 2 ? 1.57 / in.punish_beta
                                  : 1.57 / ((max / min - 1) * in.punish_beta);
        pap.tmin = log(min);
        pap.tmax = log(max);
    }
    if (in_use(p))
        gerror2("Line '%s':\nparameter %s already in use", line.c_str(), name.c_str());
    ke.param.push_back(pap);
    // The old count is the index of the entry just appended, provided ke.nparam and ke.param grow
    // together.
    lastparam = ke.nparam++;
}

void read_sparam(const std::string &line)
{
    read_dependent(line, DEP_SAME);
}

// With the parameter at 2, a factor of 3 sets the dependent to 6.
void read_pparam(const std::string &line)
{
    read_dependent(line, DEP_PROP);
}

// With the parameter at 2, a factor of 3 sets the dependent to 1.5.
void read_rparam(const std::string &line)
{
    read_dependent(line, DEP_RECIP);
}
