// Parameter names of circuit and root mode.
#include "input/param_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/opamp_model.h"
#include "common/messages.h"
#include "root/root_record.h"

namespace {

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Linear search, ignoring case, for the first entry with this name; -1 when there is none. It is a
// template because the element tables have different entry types that share a name member.
template <class Table>
int find(const Table &table, const std::string &name)
{
    for (size_t i = 0; i < table.size(); i++)
        if (strcasecmp(table[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// pole<k>:f, pole<k>:q, zero<k>:f or zero<k>:q of root mode; `kind` is
// "pole" or "zero".
double *root_entry(const std::string &name, bool pole)
{
    const char *kind = pole ? "pole" : "zero";
    // Skipping four characters relies on rmodepar having matched "pole" or "zero" at the start of
    // the name.
    const char *digits = name.c_str() + 4;
    char *end = nullptr;
    errno = 0;
    long k = strtol(digits, &end, 10);
    // strtol would also accept blanks or a sign before the number; requiring a digit rejects a
    // name such as pole-1:f here.
    if (end == digits || !isdigit(static_cast<unsigned char>(*digits))) {
        message2("rmodepar (%s): couldn't read number from '%s'", kind, name.c_str());
        return nullptr;
    }
    const int count = pole ? root.npole : root.nzero;
    // Indices count from 0, so with three poles pole0 to pole2 are valid. ERANGE catches numbers
    // that strtol had to clamp.
    if (errno == ERANGE || k < 0 || k >= count) {
        message1("illegal number in '%s'", name.c_str());
        return nullptr;
    }
    // This test must precede the use of end + 1: for pole2 the number ends at the terminator, and
    // the field would start beyond the string.
    if (*end != ':') {
        message1("missing ':' in '%s'", name.c_str());
        return nullptr;
    }
    const std::string field = end + 1;
    PoleZero &pz = pole ? root.pole[k] : root.zero[k];
    if (same(field, "f")) {
        pz.par = 1;
        return &pz.f;
    }
    if (!same(field, "q")) {
        message1("'%s' should be 'f' or 'q'", field.c_str());
        return nullptr;
    }
    // A real root has no Q to fit. Returning before the mark is set leaves the entry unchanged.
    if (pz.d != 2) {
        message1(pole ? "pole declared as real doesn't have Q in '%s'"
                      : "zero declared as real doesn't have Q in '%s'",
                 name.c_str());
        return nullptr;
    }
    pz.par = 1;
    return &pz.q;
}

// a<k> or b<k>: a coefficient of the digital filter.
double *coefficient(const std::string &name)
{
    const bool a = name[0] == 'a' || name[0] == 'A';
    const char *digits = name.c_str() + 1;
    char *end = nullptr;
    errno = 0;
    long k = strtol(digits, &end, 10);
    if (end == digits || !isdigit(static_cast<unsigned char>(*digits))) {
        message1("rmodepar (a/b): couldn't read index number from '%s'", name.c_str());
        return nullptr;
    }
    if (errno == ERANGE || k < 0 || k >= (a ? root.na : root.nb)) {
        message1("illegal index number in '%s'", name.c_str());
        return nullptr;
    }
    // Text after the index is dropped with a warning rather than refused: a3:x still selects
    // coefficient 3.
    if (*end != '\0')
        message2("line '%s': '%s' ignored", name.c_str(), end);
    if (a) {
        // The bit is added with OR so that the other bits of the flag survive.
        root.aflag[k] |= kCoefParam;
        return &root.a[k];
    }
    root.bflag[k] |= kCoefParam;
    return &root.b[k];
}

}  // namespace

// The comparison is exact, case included. With lastpole at 2, pole:q becomes pole2:q, because
// substr(4) keeps the colon and the field. A negative lastpole or lastzero means that nothing was
// declared yet.
std::string fixrmodepar(const std::string &name)
{
    if (name == "pole:f" || name == "pole:q") {
        if (root.lastpole < 0)
            gerror1("parameter '%s' requires previous definition of a pole", name.c_str());
        return "pole" + std::to_string(root.lastpole) + name.substr(4);
    }
    if (name == "zero:f" || name == "zero:q") {
        if (root.lastzero < 0)
            gerror1("parameter '%s' requires previous definition of a zero", name.c_str());
        return "zero" + std::to_string(root.lastzero) + name.substr(4);
    }
    return name;
}

// Expands the short form first, so the branches below see an indexed name. The returned address
// points into root itself, and writing through it changes the model. The mark is set in the same
// step as the address is chosen, before the caller has checked anything else.
double *rmodepar(const std::string &given)
{
    const std::string name = fixrmodepar(given);
    if (same(name, "factor")) {
        root.factorpar = 1;
        return &root.factor;
    }
    if (same(name, "ffactor")) {
        root.ffactorpar = 1;
        return &root.ffactor;
    }
    if (same(name, "delay")) {
        root.delaypar = 1;
        return &root.delay;
    }
    if (strncasecmp(name.c_str(), "pole", 4) == 0)
        return root_entry(name, true);
    if (strncasecmp(name.c_str(), "zero", 4) == 0)
        return root_entry(name, false);
    // The test for an empty name is needed because strchr also finds the terminating zero, so an
    // empty name would pass as a coefficient.
    if (!name.empty() && strchr("aAbB", name[0]))
        return coefficient(name);
    return nullptr;
}

double *tr_param(const std::string &name, int itr)
{
    KES_CHECK(itr >= 0 && itr < static_cast<int>(circ.trlist.size()));
    size_t colon = name.find(':');
    if (colon == std::string::npos)
        gerror1("'trxyz:len|ind|disp|z0|a0|a1' expected, '%s' found (missing ':')", name.c_str());
    const std::string field = name.substr(colon + 1);
    TransmissionLine &t = circ.trlist[itr];
    struct Field {
        const char *key;
        double TransmissionLine::*value;
    };
    // Each key is paired with a pointer to member, so one loop serves the six fields and yields
    // the address inside this line's own entry.
    static const Field fields[] = {
        {"len", &TransmissionLine::len}, {"z0", &TransmissionLine::z0},
        {"c", &TransmissionLine::c},     {"r", &TransmissionLine::r},
        {"g", &TransmissionLine::g},     {"fg", &TransmissionLine::fg},
    };
    for (const Field &fd : fields)
        if (same(field, fd.key))
            return &(t.*fd.value);
    gerror1("One of 'len', 'z0', 'c', 'r', 'g', 'fg' expected; %s found.", name.c_str());
}

// The tables are searched in a fixed order and the first hit wins, so a resistor hides a later
// kind of element with the same name. The result is the address of the value in the element's
// entry; it stays usable only while that entry is not moved.
double *cmodepar(const std::string &name, bool *coupling)
{
    *coupling = false;
    const std::string head = name.substr(0, name.find(':'));
    if (same(head, "factor")) {
        circ.factorpar = 1;
        return &circ.factor;
    }
    int i;
    if ((i = find(circ.rlist, head)) >= 0) {
        circ.rlist[i].param = 1;
        return &circ.rlist[i].value;
    }
    if ((i = find(circ.clist, head)) >= 0) {
        circ.clist[i].param = 1;
        return &circ.clist[i].value;
    }
    if ((i = find(circ.llist, head)) >= 0) {
        circ.llist[i].param = 1;
        return &circ.llist[i].value;
    }
    if ((i = find(circ.trlist, head)) >= 0) {
        // tr_param does not return on a bad field, so the mark is set only for a valid one.
        double *p = tr_param(name, i);
        circ.trlist[i].param = 1;
        return p;
    }
    if ((i = find(circ.oplist, head)) >= 0) {
        // op_param may yield no address; the op-amp is then left unmarked and the caller sees
        // nullptr.
        double *p = op_param(name, i);
        if (p)
            circ.oplist[i].param = 1;
        return p;
    }
    if (same(head, "iin")) {
        message("Iin illegal as parameter");
        return nullptr;
    }
    // Mutual inductances are matched by the full name, not by the part before the colon. The
    // coupling flag lets read_param hold the upper limit to 1.
    if ((i = find(circ.mlist, name)) >= 0) {
        circ.mlist[i].param = 1;
        *coupling = true;
        return &circ.mlist[i].k;
    }
    return nullptr;
}
