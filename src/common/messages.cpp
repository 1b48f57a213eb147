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
// MPSolve's library keeps some of its allocations to the end of the program
// and loads tcmalloc, whose start-up registration object is never freed:
// the leak checker of a sanitizer build ignores leaks allocated from there,
// in every program that links the messages (all of them).  Its frames are
// found only by the full unwinder (the library has no frame pointers).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libmps.so\nleak:MallocExtension::Register\n";
}
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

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
