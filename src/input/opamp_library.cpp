// The op-amp library reader and the overrides of an op line.
#include "input/opamp_library.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "common/suggestions.h"
#include "input/reader.h"

namespace {

// Longest library line, without its line end.
constexpr size_t kLibLineLen = 511;

// One line of the library, prepared (see next_line).
struct LibLine {
    std::string text;
    bool skip;  // carries nothing
};

// The library of this run, read once: every look-up searches these lines.
std::vector<LibLine> g_lines;
bool g_loaded = false;
std::string g_libname;  // the name the lines were read under
long g_line = 0;        // lines of the library read, while reading it

// One value key of the library and of the overrides, in the order lines and
// tokens are tested; `src` is the index into OpAmp::valsrc.
struct ValueKey {
    const char *key;
    double OpAmp::*field;
    int src;
};

const ValueKey kValueKeys[] = {
    {"a0", &OpAmp::a0, 0},       {"gbw", &OpAmp::gbw, 1},   {"un", &OpAmp::un, 2},
    {"uc", &OpAmp::uc, 3},       {"in", &OpAmp::in, 4},     {"ic", &OpAmp::ic, 5},
    {"delay", &OpAmp::delay, 6}, {"umax", &OpAmp::umax, 7}, {"imax", &OpAmp::imax, 8},
    {"sr", &OpAmp::sr, 9},
};

// Values that must be positive because the gain divides by them.
bool must_be_positive(const ValueKey &k)
{
    return k.field == &OpAmp::a0 || k.field == &OpAmp::gbw;
}

bool begins_nocase(const std::string &text, const char *prefix)
{
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

bool next_line(FILE *lib, std::string &line, bool &skip);

// The lines of the library, read on the first look-up of a run.
const std::vector<LibLine> &library()
{
    if (g_loaded && g_libname == in.oplibname)
        return g_lines;
    oplib_close();
    std::string path;
    FILE *lib = open_file_with_autopath(in.oplibname, "ZEMLO_DIR", &path);
    std::unique_ptr<FILE, int (*)(FILE *)> closer(lib, fclose);
    protect_file(path, "op-amp library");
    std::string line;
    bool skip;
    while (next_line(lib, line, skip))
        g_lines.push_back({line, skip});
    g_libname = in.oplibname;
    g_loaded = true;
    return g_lines;
}

// Reads the next library line, prepared: leading blanks skipped, the
// comment cut off, the line end removed.  Returns false at the end of the
// file; `skip` is set for lines that carry nothing.
bool next_line(FILE *lib, std::string &line, bool &skip)
{
    if (!read_bounded_line(lib, line, in.oplibname, g_line, kLibLineLen))
        return false;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    line.erase(0, start == std::string::npos ? line.size() : start);
    size_t hash = line.find('#');
    if (hash != std::string::npos)
        line.erase(hash);
    skip = line.empty();
    return true;
}

[[noreturn]] void missing_equals(const std::string &line)
{
    gerror2("'=' missing in OpAmp library '%s' line :\n%s", in.oplibname.c_str(), line.c_str());
}

// The text after the "=" of a key line.
const char *value_text(const std::string &line)
{
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        missing_equals(line);
    return line.c_str() + eq + 1;
}

// The library name of a "name = <type>" line, without trailing blanks.
std::string entry_name(const std::string &line)
{
    const char *p = value_text(line);
    while (blank(*p))
        p++;
    std::string name = p;
    while (!name.empty() && (blank(name.back()) || name.back() == '\r'))
        name.pop_back();
    return name;
}

[[noreturn]] void unreadable(const char *key, const std::string &line)
{
    gerror3("cannot read number for '%s' in OpAmp library '%s' in line :\n%s", key,
            in.oplibname.c_str(), line.c_str());
}

// Reads "pole = f [q]" or "zero = f [q]" into the op-amp's root list.
void read_root(const std::string &line, OpAmp &op, bool pole)
{
    const char *key = pole ? "pole" : "zero";
    std::string context = strf("Op amp library: '%s'", line.c_str());
    PoleZero pz;
    const char *rest = atod2(value_text(line), &pz.f, context.c_str());
    pz.d = 1;
    if (*rest != '\0') {
        if (atod(rest, &pz.q, 0, context.c_str()) != 0)
            unreadable(key, line);
        pz.d = 2;
    }
    int &count = pole ? op.npole : op.nzero;
    if (count >= MAXOPPZ)
        gerror(pole ? "Too many poles in OpAmp model" : "Too many zeroes in OpAmp model");
    // A root at 0 Hz or a pair with Q = 0 would divide by zero in the gain.
    if (pz.f == 0 || (pz.d == 2 && pz.q == 0))
        gerror3("%s frequency and Q must not be zero in OpAmp library '%s' in line :\n%s", key,
                in.oplibname.c_str(), line.c_str());
    (pole ? op.pole : op.zero)[count] = pz;
    (pole ? op.polesrc : op.zerosrc)[count] = 2;
    count++;
}

// Applies one line of the found entry.
void read_entry_line(const std::string &line, OpAmp &op)
{
    for (const ValueKey &k : kValueKeys) {
        if (!begins_nocase(line, k.key))
            continue;
        const char *text = value_text(line);
        std::string context = strf("Op amp library: '%s'", line.c_str());
        double x;
        if (atod(text, &x, 0, context.c_str()) != 0)
            unreadable(k.key, line);
        if (must_be_positive(k) && !(x > 0))
            gerror3("'%s' must be positive in OpAmp library '%s' in line :\n%s", k.key,
                    in.oplibname.c_str(), line.c_str());
        op.*k.field = x;
        op.valsrc[k.src] = 2;
        return;
    }
    if (begins_nocase(line, "pole"))
        read_root(line, op, true);
    else if (begins_nocase(line, "zero"))
        read_root(line, op, false);
}

void set_defaults(OpAmp &op)
{
    OpAmp fresh;
    op.a0 = fresh.a0;
    op.gbw = fresh.gbw;
    op.un = fresh.un;
    op.uc = fresh.uc;
    op.in = fresh.in;
    op.ic = fresh.ic;
    op.delay = fresh.delay;
    op.umax = fresh.umax;
    op.imax = fresh.imax;
    op.sr = fresh.sr;
    for (int &s : op.valsrc)
        s = 1;
    op.npole = op.nzero = 0;
    for (int i = 0; i < MAXOPPZ; i++) {
        op.pole[i] = PoleZero();
        op.zero[i] = PoleZero();
        op.polesrc[i] = 1;
        op.zerosrc[i] = 1;
    }
}

// Finds the entry of `type`: the index of the line just after its name
// line, or -1.  An exact name wins
// over an earlier entry whose name only begins with `type`, so that the
// order of the library cannot make OP27 load OP270.
long find_entry(const std::vector<LibLine> &lines, const std::string &type)
{
    long prefix = -1;
    for (size_t i = 0; i < lines.size(); i++) {
        const LibLine &line = lines[i];
        if (line.skip || !begins_nocase(line.text, "name"))
            continue;
        std::string name = entry_name(line.text);
        if (strncasecmp(name.c_str(), type.c_str(), type.size()) != 0)
            continue;
        if (name.size() == type.size())
            return static_cast<long>(i) + 1;
        if (prefix < 0)
            prefix = static_cast<long>(i) + 1;
    }
    return prefix;
}

}  // namespace

void oplib_close()
{
    g_lines.clear();
    g_loaded = false;
    g_libname.clear();
    g_line = 0;
}

void getop(OpAmp &op)
{
    set_defaults(op);
    const std::vector<LibLine> &lines = library();
    const long first = find_entry(lines, op.type);
    if (first < 0) {
        std::vector<std::string> models;
        for (const LibLine &line : lines)
            if (!line.skip && begins_nocase(line.text, "name") && line.text.find('=') != std::string::npos)
                models.push_back(entry_name(line.text));
        std::string list;
        for (const std::string &m : models)
            list += " " + m;
        gerror(strf("Op '%s' not found in OpAmp library '%s'", op.type.c_str(),
                    in.oplibname.c_str()) +
               did_you_mean(op.type, models) + "\nthe models in the library:" + list + "\n");
    }
    // A type that is only the beginning of a library name takes that
    // model: the report and the messages name the model itself.
    const std::string model = entry_name(lines[static_cast<size_t>(first) - 1].text);
    if (model.size() != op.type.size()) {
        message(strf("op-amp %s: type '%s' is not in the library '%s'; taking the model '%s', "
                     "whose name begins with it",
                     op.name.c_str(), op.type.c_str(), in.oplibname.c_str(), model.c_str()));
        op.type = model;
    }
    for (size_t i = static_cast<size_t>(first); i < lines.size(); i++) {
        if (lines[i].skip)
            continue;
        if (begins_nocase(lines[i].text, "name"))
            break;
        read_entry_line(lines[i].text, op);
    }
    // delay is 0 for most parts, so its absence is not worth a warning.
    for (const ValueKey &k : kValueKeys) {
        if (k.field == &OpAmp::delay)
            continue;
        if (op.valsrc[k.src] == 1)
            printf("Warning: OpAmp '%s' parameter '%s' not found in library %s\n", op.type.c_str(),
                   k.key, in.oplibname.c_str());
    }
}

void read_op_override(const std::string &text, OpAmp &op)
{
    for (const std::string &token : split_words(text))
        read_op_override_one(token, op);
}

namespace {

// Reads the value of an override token; false when it has none.
bool override_value(const std::string &token, double *x)
{
    size_t eq = token.find('=');
    if (eq == std::string::npos)
        return false;
    std::string context = strf("Op amp parameter override: '%s'", token.c_str());
    return atod(token.c_str() + eq + 1, x, 0, context.c_str()) == 0;
}

// Tries the root keys pole<k>:f, pole<k>:q (or zero...) on `token`.
// Returns true when the token matched a key (whether or not it set a value:
// `set` tells).
bool override_root(const std::string &token, OpAmp &op, bool pole, bool &set)
{
    int count = pole ? op.npole : op.nzero;
    for (int k = 0; k < count; k++) {
        PoleZero &pz = pole ? op.pole[k] : op.zero[k];
        int &src = pole ? op.polesrc[k] : op.zerosrc[k];
        for (int qkey = 0; qkey < 2; qkey++) {
            std::string key = strf("%s%d:%s", pole ? "pole" : "zero", k, qkey ? "q" : "f");
            if (!begins_nocase(token, key.c_str()))
                continue;
            if (qkey && pz.d == 1)
                gerror1(pole ? "op-amp pole %s is single pole, has no 'Q'"
                             : "op-amp zero %s is single zero, has no 'Q'",
                        token.c_str());
            double x;
            if (override_value(token, &x)) {
                if (x == 0)
                    gerror1("op-amp parameter override '%s': value must not be zero",
                            token.c_str());
                (qkey ? pz.q : pz.f) = x;
                src = 3;
                set = true;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

void read_op_override_one(const std::string &token, OpAmp &op)
{
    bool set = false;
    bool matched = false;
    for (const ValueKey &k : kValueKeys) {
        if (!begins_nocase(token, k.key))
            continue;
        matched = true;
        double x;
        if (override_value(token, &x)) {
            if (must_be_positive(k) && !(x > 0))
                gerror1("op-amp parameter override '%s': value must be positive", token.c_str());
            op.*k.field = x;
            op.valsrc[k.src] = 3;
            set = true;
        }
        break;
    }
    if (!matched && !override_root(token, op, true, set))
        override_root(token, op, false, set);
    if (!set)
        printf("Warning: override parameter expected in line-end '%s'\n", token.c_str());
}
