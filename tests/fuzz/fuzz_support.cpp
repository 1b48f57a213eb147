// Shared parts of the fuzz targets.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "input/opamp_library.h"
#include "run/run_init.h"

namespace {

// Never freed: the exit handler that removes the folder runs after the
// static objects are destroyed.
const std::string *folder_path = nullptr;

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void remove_folder()
{
    nftw(folder_path->c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string &fuzz_folder()
{
    if (!folder_path) {
        // A file is written for every input: memory is much faster than
        // a disk.
        const char *tmp = getenv("TMPDIR");
        const char *parent = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(parent) + "/kes_fuzz_XXXXXX";
        if (!mkdtemp(&pattern[0]))
            abort();
        folder_path = new std::string(pattern);
        atexit(remove_folder);
    }
    return *folder_path;
}

void fuzz_reset_settings()
{
    static FILE *null_stream = fopen("/dev/null", "w");
    opt.perl1 = 1;
    init_def();
    oplib_close();
    clear_protected_files();
    ofp = null_stream;
}

void fuzz_reset()
{
    init();
    fuzz_reset_settings();
}

FILE *fuzz_stream(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    return fmemopen(const_cast<uint8_t *>(data), size, "r");
}

std::string fuzz_file(const std::string &name, const uint8_t *data, size_t size)
{
    const std::string path = fuzz_folder() + "/" + name;
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp)
        abort();
    if (size > 0 && fwrite(data, 1, size, fp) != size)
        abort();
    fclose(fp);
    return path;
}
