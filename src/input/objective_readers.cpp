// Readers of mininput, minsignal, minnoise and mininputnoise.
#include "input/objective_readers.h"

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "fit/fit_record.h"
#include "input/noise_readers.h"
#include "input/reader.h"

namespace {

// Reads the three numbers fmin, fmax, value from words[first..]; false when
// a word is missing or is no number.
bool read_band(const std::vector<std::string> &w, size_t first, const std::string &line,
               double v[3])
{
    // Must come before the loop indexes the words; with first = 1 a line needs four of them. On
    // false, v may be partly filled and must not be used.
    if (w.size() < first + 3)
        return false;
    for (int i = 0; i < 3; i++)
        if (atod(w[first + i], &v[i], 1, line) != 0)
            return false;
    return true;
}

// The checks and words mininput and minsignal share; `n` words are read
// after the keyword of length `keylen`.
std::vector<std::string> open_signal_line(const std::string &line, size_t keylen,
                                          const char *name, size_t n)
{
    keyword_check(line, keylen);
    enter_cmode(line);
    endcomp = 1;
    // Data already in ke.d mean that the fit line has been read, too late for the objective to
    // count its points.
    if (!ke.d.empty())
        gerror2("input line '%s':\nPlease put '%s' BEFORE 'fit'.", line.c_str(), name);
    // Nonzero after either instruction (1, 2 or 3), so one test catches a repeat of both kinds.
    if (ke.mininput)
        gerror1("line '%s': mininput/minsignal already set", line.c_str());
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(keylen), n, &rest);
    checkrest(line, rest);
    return w;
}

// Stores the band for both signal objectives; the caller sets ke.mininput afterwards. A reversed
// band such as 2000 to 1000 is stored as given, because no frequency lies in it; `disabled` is the
// warning's format and needs one %s for the line.
void store_signal_band(const std::string &line, const double v[3], const char *disabled)
{
    if (v[2] <= 0)
        gerror1("line '%s': illegal mininput value", line.c_str());
    if (v[0] > v[1])
        message1(disabled, line.c_str());
    ke.mininputf1 = v[0];
    ke.mininputf2 = v[1];
    ke.mininputval = v[2];
}

void read_noise_objective(const std::string &line, size_t keylen, bool input)
{
    keyword_check(line, keylen);
    enter_cmode(line);
    const char *order = input ? "input line '%s':\nPlease put 'mininputnoise' BEFORE 'fit'."
                              : "input line '%s':\nPlease put 'minnoise' BEFORE 'fit'.";
    // The order of the tests decides which message appears: mininputnoise reports a repeat before
    // a misplaced fit, minnoise the other way round.
    if (input && ke.minnoise)
        gerror1("line '%s': minnoise already set", line.c_str());
    if (!ke.d.empty())
        gerror1(order, line.c_str());
    if (ke.minnoise)
        gerror1("line '%s': minnoise already set", line.c_str());
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(keylen), 4, &rest);
    checkrest(line, rest);
    double v[3];
    // Also ensures that w[0] and w[3], used below, exist: the band starts at word 1, so fewer than
    // four words fail.
    if (!read_band(w, 1, line, v))
        gerror1("input line '%s':\n expected 'node|comp fmin fmax value'", line.c_str());
    // Sets circ.noisemode and the target as a noise line would, so it is fatal if one was set
    // before.
    noise_target(line, w[0]);
    if (v[0] > v[1])
        message1("line '%s': fmin > fmax -> disabling minnoise", line.c_str());
    // The objective compares the logarithm of rms noise and target; a
    // target that is not positive has none.
    if (v[2] <= 0)
        gerror1("line '%s': illegal minnoise value", line.c_str());
    // Only a warning: a value of 0.002 is reported as it was typed and still stored.
    if (v[2] > 0.001)
        message2("line '%s': funny value %s", line.c_str(), w[3].c_str());
    ke.minnoise = 1;
    ke.minnoisef1 = v[0];
    ke.minnoisef2 = v[1];
    ke.minnoiseval = v[2];
    // Set in addition to ke.minnoise, which therefore detects a repeat of either noise objective.
    if (input)
        ke.mininputnoise = 1;
}

}  // namespace

void read_mininput(const std::string &line)
{
    std::vector<std::string> w = open_signal_line(line, 8, "mininput", 3);
    double v[3];
    if (!read_band(w, 0, line, v))
        gerror1("input line '%s':\n expected 'fmin fmax value'", line.c_str());
    store_signal_band(line, v,
                      "line '%s': fmin > fmax -> disabling mininput. Note the NEW syntax: "
                      "mininput fmin fmax value");
    ke.mininput = 1;
}

void read_minsignal(const std::string &line)
{
    std::vector<std::string> w = open_signal_line(line, 9, "minsignal", 4);
    double v[3];
    bool ok = read_band(w, 1, line, v);
    // Mode 0 is the one sign of failure for unreadable numbers, ground and an unknown name, all
    // answered by the same message below.
    int mode = 0, idx = 0;
    if (ok) {
        // Ground carries no signal: there is nothing to require of it.
        int node = nodenr1(w[0]);
        if (node >= 0) {
            mode = 2;
            idx = node;
        } else if (node == NOTFOUND && (idx = curnr(w[0])) >= 0) {
            mode = 3;
        }
    }
    if (mode == 0)
        gerror1("input line '%s':\n expected 'nodename/compname fmin fmax value'", line.c_str());
    store_signal_band(line, v, "line '%s': fmin > fmax -> disabling mininput.");
    // Uses the codes of circ.maxinput in read_maxsignal: 2 for a node, 3 for a component current.
    ke.mininput = mode;
    ke.mininputidx = idx;
}

void read_minnoise(const std::string &line)
{
    read_noise_objective(line, 8, false);
}

// The keyword table has to list this keyword above mininput, because the first keyword that begins
// the line wins and "mininput" begins this one too.
void read_mininputnoise(const std::string &line)
{
    read_noise_objective(line, 13, true);
}
