// Anonymous temporary files and their copy into a report.
#include "common/temp_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

FILE *tempfile()
{
    const char *dir = getenv("TMPDIR");
    std::string name = dir && *dir ? dir : "/tmp";
    name += "/kes_XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    unlink(path.data());
    FILE *fp = fdopen(fd, "w+");
    if (!fp)
        close(fd);
    return fp;
}

bool copytfile(FILE *src, FILE *dst)
{
    // Whatever is buffered of `src` must reach its file before it is read.
    bool ok = fflush(src) == 0 && !ferror(src);
    rewind(src);
    const bool comment = dst != stdout;
    bool line_start = true;
    int c;
    while ((c = getc(src)) != EOF) {
        if (comment && line_start)
            putc('#', dst);
        putc(c, dst);
        line_start = c == '\n';
    }
    ok = ok && !ferror(src);
    if (comment && line_start && ftell(src) > 0)
        putc('#', dst);
    fseek(src, 0, SEEK_END);
    ok = fflush(dst) == 0 && !ferror(dst) && ok;
    return ok;
}
