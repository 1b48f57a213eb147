// Warnings and fatal errors of a run.
#include "common/messages.h"

#include <cstdarg>
#include <strings.h>

#include "common/format.h"
#include "common/settings.h"

// Passes formatted texts either to the error stream and the open result table, or into a thrown
// FatalError. The warning variants all end in message(), which skips the table while ofp is null.
// The fatal variants print nothing themselves.
FILE *ofp = nullptr;

void message(const std::string &text)
{
    fprintf(stderr, "** %s\n", text.c_str());
    if (ofp)
        fprintf(ofp, "#** %s\n", text.c_str());
}

static void vmessage(const char *fmt, va_list ap)
{
    message(vstrf(fmt, ap));
}

void message1(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vmessage(fmt, ap);
    va_end(ap);
}

void message2(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vmessage(fmt, ap);
    va_end(ap);
}

void gerror(const std::string &text)
{
    throw FatalError(text);
}

void gerror1(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The text is complete before the throw, so va_end still runs and the exception does not
    // depend on the argument list.
    std::string text = vstrf(fmt, ap);
    va_end(ap);
    throw FatalError(text);
}

void gerror2(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = vstrf(fmt, ap);
    va_end(ap);
    throw FatalError(text);
}

void gerror3(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = vstrf(fmt, ap);
    va_end(ap);
    throw FatalError(text);
}

void gp_pause(FILE *file, const GnuTerm &term)
{
    if (term.tofile || strcasecmp(term.name.c_str(), "x11") == 0)
        return;
    fputs("pause -1 \"Hit return to continue\"\n", file);
}
