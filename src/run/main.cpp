// Program entry: runs kes and turns a fatal error into its message and
// exit status 1.
#include <cstdio>
#include <exception>

#include "common/fatal_error.h"
#include "run/run.h"

int main(int argc, char **argv)
{
    try {
        return kes_main(argc, argv);
    } catch (const FatalError &e) {
        fflush(stdout);
        fprintf(stderr, "\n*** Error: %s\n", e.what());
        return 1;
    } catch (const RunFinished &r) {
        fflush(stdout);
        return r.code();
    } catch (const std::bad_alloc &) {
        fflush(stdout);
        fprintf(stderr, "\n*** Error: %s\n", "out of memory");
        return 1;
    }
}
