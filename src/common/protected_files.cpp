// The files a run must not overwrite, compared by device and inode.
#include "common/protected_files.h"

#include <sys/stat.h>
#include <vector>

#include "common/messages.h"

namespace {

struct Protected {
    std::string name;
    std::string what;
    dev_t dev;
    ino_t ino;
};

std::vector<Protected> &files()
{
    // Built on the first call, so the list exists even if a file is recorded during static
    // initialisation.
    static std::vector<Protected> list;
    return list;
}

}  // namespace

void protect_file(const std::string &path, const char *what)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    // A file already recorded under another name keeps its first name and description, which the
    // fatal message then shows.
    for (const Protected &p : files())
        if (p.dev == st.st_dev && p.ino == st.st_ino)
            return;
    files().push_back({path, what, st.st_dev, st.st_ino});
}

void clear_protected_files()
{
    files().clear();
}

void check_output_file(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link is judged by its target.
    if (stat(path.c_str(), &st) != 0)
        return;
    // Inode numbers are unique only within one device, so both must match.
    for (const Protected &p : files())
        if (p.dev == st.st_dev && p.ino == st.st_ino)
            gerror3("output file '%s' would overwrite the %s '%s'", path.c_str(), p.what.c_str(),
                    p.name.c_str());
}
