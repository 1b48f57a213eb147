// Anonymous temporary files and their copy into a report.
#include "common/temp_files.h"

FILE *tempfile()
{
    return tmpfile();
}

void copytfile(FILE *src, FILE *dst)
{
    // A stream just written to must be repositioned before it can be read.
    rewind(src);
    bool comment = dst != stdout;
    bool line_start = true;
    int c;
    while ((c = getc(src)) != EOF) {
        if (comment && line_start)
            putc('#', dst);
        putc(c, dst);
        line_start = c == '\n';
    }
    // After a final newline this adds a lone "#"; the ftell test leaves out an empty source.
    if (comment && line_start && ftell(src) > 0)
        putc('#', dst);
    fseek(src, 0, SEEK_END);
    fflush(src);
    fflush(dst);
}
