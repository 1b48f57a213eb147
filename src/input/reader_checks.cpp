// The checks and helpers every instruction reader shares.
#include <cerrno>
#include <cstring>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "input/reader.h"
#include "root/root_record.h"

// Holds the reader's shared state and the checks that instruction readers call on their line. The
// two mode entries exclude each other: whichever of circ.cmode and root.rmode is set first makes
// the other entry fatal. Surplus text only draws a warning, while the other checks report through
// the fatal calls.
int endcomp = 0;
int lastparam = -1;

void checkrest(const std::string &line, const std::string &rest)
{
    if (rest.find_first_not_of(" \t\n") != std::string::npos)
        message1("line '%s': text '%s' ignored.", line.c_str(), rest.c_str());
}

void keyword_check(const std::string &line, size_t len)
{
    // A line that ends right after the keyword counts as ended by a newline, so line[len] is not
    // read past the text.
    char next = len < line.size() ? line[len] : '\n';
    if (next != ' ' && next != '\t' && next != '\n')
        gerror2("line '%s': keyword '%s' was found but seems too long", line.c_str(),
                line.substr(0, len).c_str());
}

void enter_cmode(const std::string &line)
{
    if (root.rmode != 0)
        gerror1("Line '%s': Instruction illegal in root mode", line.c_str());
    circ.cmode = 1;
}

void enter_rmode(const std::string &line)
{
    if (circ.cmode)
        gerror1("Line '%s': Instruction illegal in circuit mode", line.c_str());
    // The values 2 and 3 that read_iir() stores are kept, so a later root instruction does not
    // undo IIR mode.
    if (root.rmode == 0)
        root.rmode = 1;
}

void check_name_length(const std::string &line, const std::string &name)
{
    if (name.size() > static_cast<size_t>(NAMELEN))
        gerror3("input line '%s':\nname '%s' is longer than %d characters", line.c_str(),
                name.c_str(), NAMELEN);
}

void not_available(const std::string &line, const char *instruction)
{
    gerror2("input line '%s':\ninstruction '%s' is not available yet", line.c_str(), instruction);
}
