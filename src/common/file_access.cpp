// Reading lines of text files; comparing file identities.
#include "common/file_access.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "common/messages.h"

namespace {

// The name of `path` with its folder made absolute, for comparing files
// that do not exist yet; the path itself when its folder is unknown.
std::string canonical_name(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char *real = realpath(dir.c_str(), nullptr);
    if (!real)
        return path;
    std::string name = std::string(real) + "/" + base;
    free(real);
    return name;
}

}  // namespace

bool read_whole_line(FILE *file, std::string &line, const std::string &name, long &number,
                     size_t most)
{
    line.clear();
    int c;
    // Every file is read by one thread: the stream needs no lock per byte.
    while (line.size() < most && (c = getc_unlocked(file)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (ferror(file))
        gerror1("read error: %s", strerror(errno));
    if (line.empty())
        return false;
    number++;
    if (line.find('\0') != std::string::npos)
        gerror2("line %ld of '%s' holds a NUL byte: not a text file", number, name.c_str());
    return true;
}

bool read_bounded_line(FILE *file, std::string &line, const std::string &name, long &number,
                       size_t limit)
{
    if (!read_whole_line(file, line, name, number, limit + 2))
        return false;
    size_t body = line.size();
    if (body > 0 && line[body - 1] == '\n')
        body--;
    if (body > 0 && line[body - 1] == '\r')
        body--;
    if (body > limit)
        gerror3("line %ld of '%s' is longer than %zu characters", number, name.c_str(), limit);
    return true;
}

bool same_file(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    struct stat sa, sb;
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb)
        return false;
    return canonical_name(a) == canonical_name(b);
}
