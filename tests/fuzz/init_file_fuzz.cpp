// Fuzz target: the init-file reader.
#include "common/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = fuzz_stream(data, size);
    if (!file)
        return 0;
    // Settings left by the previous input would otherwise carry over and make results depend on
    // input order.
    fuzz_reset_settings();
    fuzz_run([&] { read_init_stream(file); });
    fclose(file);
    return 0;
}
