// Fuzz target: the input-file reader, both passes, and the set-up checks
// that follow it.  The op-amp library and the init file of the program's
// data folder are found through ZEMLO_DIR.
#include <cstdlib>

#include "fuzz_support.h"
#include "input/reader.h"
#include "run/setup_count.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("ZEMLO_DIR", KES_DATA_SOURCE_DIR, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *input = fuzz_stream(data, size);
    if (!input)
        return 0;
    fuzz_reset();
    fuzz_run([&] {
        readfile(input);
        setup_count();
    });
    fclose(input);
    return 0;
}
