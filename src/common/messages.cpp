// Warnings and fatal errors of a run.
#include "common/messages.h"

#include <cstdarg>
#include <strings.h>

#include "common/format.h"
#include "common/settings.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KES_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KES_ASAN 1
#endif

#ifdef KES_ASAN
// Leaks that the leak checker of a sanitizer build reports inside MPSolve's
// library, which refines the roots of the vector fitting: its secular
// solver keeps some of its blocks and GMP numbers past mps_context_free().
// The library's own frames are named mps_*; the GMP numbers it allocates
// show only libgmp's frames (libgmp has no frame pointers for the fast
// unwinder), and our own GMP numbers are held by gmpxx classes that free
// them.  Defined here, in a file every program links, so that the
// suppressions hold however a sanitized program is started.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:mps_\nleak:libgmp.so\n";
}
#endif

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
