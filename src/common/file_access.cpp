// Reading lines of text files; comparing file identities.
#include "common/file_access.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "common/messages.h"

bool read_whole_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = getc(file)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (ferror(file))
        gerror1("read error: %s", strerror(errno));
    return !line.empty();
}

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
