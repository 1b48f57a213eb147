// Readers of noise, inputnoise and noisy.
#include "input/noise_readers.h"

#include <strings.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/suggestions.h"
#include "input/reader.h"

namespace {

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Shared opening of the three readers: returns the words behind the keyword, of which there is at
// least one, so callers may use words[0] without a test.
std::vector<std::string> open_line(const std::string &line, size_t keylen)
{
    keyword_check(line, keylen);
    enter_cmode(line);
    lastparam = -1;
    endcomp = 1;
    std::vector<std::string> words = split_words(line.substr(keylen));
    // An instruction without any word cannot mean anything.
    if (words.empty())
        gerror("t != NULL");
    return words;
}

// The op-amp sources a word selects: all three without a colon, else those
// whose characters follow it.
struct OpSelection {
    // Index 0 is u, 1 is + and 2 is -, the order mark_opamp uses for OpAmp::noisy and
    // OpAmp::noise.
    bool sel[3] = {true, true, true};

    explicit OpSelection(const std::string &word)
    {
        size_t colon = word.find(':');
        if (colon == std::string::npos)
            return;
        // A colon turns the default around: everything is off until a character switches it on, so
        // op1:u- gives true, false, true and a bare op1: stays all false.
        sel[0] = sel[1] = sel[2] = false;
        for (size_t k = colon + 1; k < word.size(); k++) {
            char c = word[k];
            if (c == 'u' || c == 'U')
                sel[0] = true;
            else if (c == '+')
                sel[1] = true;
            else if (c == '-')
                sel[2] = true;
            else
                message1("OP Noise specification 'u', '+' or '-' expected, '%s' found.",
                         word.substr(k).c_str());
        }
    }
};

// Flags are only set here, not cleared, so a later noisy line keeps a column that a noise line
// requested, and naming a source twice changes nothing.
void mark(int &noisy, int &noise, bool column)
{
    noisy = 1;
    if (column)
        noise = 1;
}

void mark_resistors(bool column)
{
    for (Resistor &r : circ.rlist)
        mark(r.noisy, r.noise, column);
}

void mark_opamp(OpAmp &o, const OpSelection &s, bool column)
{
    for (int j = 0; j < 3; j++)
        if (s.sel[j])
            mark(o.noisy[j], o.noise[j], column);
}

void read_noise_line(const std::string &line, size_t keylen)
{
    std::vector<std::string> words = open_line(line, keylen);
    noise_target(line, words[0]);
    for (size_t i = 1; i < words.size(); i++)
        read_noise_one(words[i], true);
}

}  // namespace

void noise_target(const std::string &line, const std::string &target)
{
    // noisemode doubles as the marker that a target exists, so it must be 0 on entry and is stored
    // only after a look-up has succeeded.
    if (circ.noisemode != 0)
        gerror1("input line '%s':\n noisenode/noisecomp already set.", line.c_str());
    int node = nodenr1(target);
    // The noise at ground is zero by definition; there is no equation to
    // solve for it.
    if (node == GNDNODE)
        gerror1("input line '%s':\n the noise target is ground, where there is no noise",
                line.c_str());
    if (node != NOTFOUND) {
        circ.noisemode = 1;
        circ.noisenode = node;
        return;
    }
    int cur = curnr(target);
    if (cur < 0)
        gerror(strf("input line '%s':\n nodename/compname expected instead of '%s'", line.c_str(),
                    target.c_str()) +
               did_you_mean(target, signal_names()) + "\n");
    circ.noisemode = 2;
    circ.noisecomp = cur;
}

void read_noise(const std::string &line)
{
    read_noise_line(line, 5);
}

void read_inputnoise(const std::string &line)
{
    // The dispatcher compares only "input"; any other word starting so is
    // no instruction.
    if (strncasecmp(line.c_str(), "inputnoise", 10) != 0)
        unknown_instruction(line);
    keyword_check(line, 10);
    circ.inputnoise = 1;
    read_noise_line(line, 10);
}

void read_noisy(const std::string &line)
{
    for (const std::string &word : open_line(line, 5))
        read_noise_one(word, false);
}

void read_noise_one(const std::string &word, bool column)
{
    if (column && same(word, "sum")) {
        circ.noisesum = 1;
        return;
    }
    // Without a colon find returns npos and substr keeps the whole word; allop:u+ yields allop.
    const std::string name = word.substr(0, word.find(':'));
    if (same(name, "allop")) {
        // Built once before the loop, so a bad specification character warns once, not once per
        // op-amp.
        OpSelection s(word);
        for (OpAmp &o : circ.oplist)
            mark_opamp(o, s, column);
        return;
    }
    // The whole word is compared, since resistors take no specification: allr:u does not match
    // here and goes on to the name search.
    if (same(word, "allr")) {
        mark_resistors(column);
        return;
    }
    if (same(name, "all")) {
        OpSelection s(word);
        mark_resistors(column);
        for (OpAmp &o : circ.oplist)
            mark_opamp(o, s, column);
        return;
    }
    // A name used twice marks every component of that name.
    bool found = false;
    // Both lists are searched to the end, so a word naming a resistor and an op-amp marks both.
    // Resistors are compared with the whole word, op-amps with the part before the colon.
    for (Resistor &r : circ.rlist) {
        if (strcasecmp(r.name.c_str(), word.c_str()) == 0) {
            mark(r.noisy, r.noise, column);
            found = true;
        }
    }
    for (OpAmp &o : circ.oplist) {
        if (strcasecmp(o.name.c_str(), name.c_str()) == 0) {
            mark_opamp(o, OpSelection(word), column);
            found = true;
        }
    }
    if (!found)
    {
        std::vector<std::string> sources = {"all", "allr", "allop", "sum"};
        for (const Resistor &r : circ.rlist)
            sources.push_back(r.name);
        for (const std::string &o : opamp_names())
            sources.push_back(o);
        // The warning quotes the whole word, but the suggestion is sought for the part before the
        // colon, so a specification does not spoil the match.
        message(strf("noise source expected, '%s' ignored", word.c_str()) +
                did_you_mean(name, sources));
    }
}
