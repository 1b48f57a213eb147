// readfile(): line preparation, the preprocessing test and the dispatch of
// every instruction through the keyword table.
#include "input/reader.h"

#include <regex.h>
#include <cstring>
#include <strings.h>

#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "common/suggestions.h"
#include "fit/data_file.h"
#include "input/spice_netlist.h"

namespace {

// A label or loop head of the preprocessing language: optional letters, at
// least one digit, an optional "+", a colon.
const char *const kPreprocessPattern = "^[ \t]*[a-zA-Z]*[0-9]+\\+?:";

// Longest instruction text of one line (comments excluded).  A longer line
// is refused: reading it in pieces would turn its tail into an instruction
// of its own.
constexpr size_t kMaxLine = LINELEN - 2;

// Longest line of the input file, comments included: the reader stops there
// instead of holding a line of any length in memory.
constexpr size_t kMaxRawLine = 65536;

// The compiled preprocessing pattern, released however readfile() ends.
class PreprocessPattern {
public:
    PreprocessPattern()
    {
        int rc = regcomp(&re_, kPreprocessPattern, REG_EXTENDED | REG_NOSUB);
        if (rc != 0) {
            fprintf(stderr, "regex error code %d\n", rc);
            gerror("regex compilation");
        }
    }
    ~PreprocessPattern() { regfree(&re_); }
    PreprocessPattern(const PreprocessPattern &) = delete;
    PreprocessPattern &operator=(const PreprocessPattern &) = delete;

    bool matches(const std::string &line) const
    {
        return regexec(&re_, line.c_str(), 0, nullptr, 0) == 0;
    }

private:
    regex_t re_;
};

// Prepares an input line: leading blanks and tabs skipped, comments cut
// off, one trailing newline and then one carriage return removed.  Returns
// false for a line that carries no instruction.
bool prepare_line(std::string &line, long number)
{
    size_t start = line.find_first_not_of(" \t");
    line.erase(0, start == std::string::npos ? line.size() : start);
    if (line.empty() || line[0] == '\n' || line[0] == '\r')
        return false;
    if (comline(line))
        return false;
    for (const std::string &marker : in.comment) {
        size_t at = line.find(marker);
        if (at != std::string::npos)
            line.erase(at);
    }
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLine)
        gerror3("line %ld of '%s' is longer than %zu characters (comments excluded)", number,
                opt.infile.c_str(), kMaxLine);
    return true;
}

void dispatch(const std::string &line)
{
    for (const Keyword &k : keyword_table()) {
        if (strncasecmp(line.c_str(), k.word, strlen(k.word)) != 0)
            continue;
        if (k.reader)
            k.reader(line);
        else
            not_available(line, k.instruction ? k.instruction : k.word);
        return;
    }
    unknown_instruction(line);
}

}  // namespace

std::vector<std::string> instruction_names()
{
    std::vector<std::string> names;
    for (const Keyword &k : keyword_table()) {
        const std::string word = k.word;
        // "input" stands for inputnoise; "a" and "b" begin coefficient lines.
        if (word == "input")
            names.push_back("inputnoise");
        else if (word != "a" && word != "b")
            names.push_back(word);
    }
    names.push_back("c0805");
    names.push_back("rndgenalias");
    return names;
}

void unknown_instruction(const std::string &line)
{
    const std::vector<std::string> words = split_words(line, 1);
    const std::string word = words.empty() ? std::string() : words[0];
    gerror(strf("input line '%s':\n missing keyword", line.c_str()) +
           (word.empty() ? std::string()
                         : strf(": '%s' is no instruction", word.c_str()) +
                               did_you_mean(word, instruction_names())));
}

void readfile(FILE *file)
{
    KES_CHECK(in.ncomment > 0);
    endcomp = 0;
    lastparam = -1;
    PreprocessPattern pattern;
    std::string line;
    long number = 0;

    // Pass 1: does the file need the preprocessing script?
    while (read_bounded_line(file, line, opt.infile, number, kMaxRawLine)) {
        if (!prepare_line(line, number))
            continue;
        // A SPICE netlist would fail on some line with a message about
        // that line alone; it is refused as a whole first.
        if (spice_line(line))
            refuse_spice_netlist(opt.infile, number, line);
        if (pattern.matches(line) || line.find('$') != std::string::npos)
            callperl(line);
    }
    // The input is read twice (and again by later stages), so it must be
    // a file that can be positioned, not a pipe.
    if (fseek(file, 0, SEEK_SET) != 0)
        gerror("cannot rewind the input file (it must be a regular file)");

    // Pass 2: every instruction to its reader.
    number = 0;
    while (read_bounded_line(file, line, opt.infile, number, kMaxRawLine)) {
        if (!prepare_line(line, number))
            continue;
        line += ' ';
        if (pattern.matches(line))
            callperl(line);
        dispatch(line);
    }
    warn_node_zero();
}
