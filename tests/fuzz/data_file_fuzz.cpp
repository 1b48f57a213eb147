// Fuzz target: the measured-data reader, in every data type, with the
// weighting chosen by the input's length and objective bands that count
// points.
#include "fit/data_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = fuzz_stream(data, size);
    if (!file)
        return 0;
    DataBands bands;
    bands.mininput = 1;
    bands.mininputf1 = 10;
    bands.mininputf2 = 1e3;
    bands.minnoise = 1;
    bands.minnoisef1 = 100;
    bands.minnoisef2 = 1e4;
    const int fileweight = FW_ABS + static_cast<int>(size % 4);
    for (int filetype = FT_REIM; filetype <= FT_ABS; filetype++) {
        fuzz_reset_settings();
        int weightwarn = 0;
        fuzz_run([&] { read_data_file(file, filetype, fileweight, bands, weightwarn); });
    }
    fclose(file);
    return 0;
}
