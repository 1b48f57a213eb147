// The original of an expanded input file.
#include "common/original_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/protected_files.h"

namespace {

const size_t kMaxText = size_t(64) << 20;

// The single owner of the loaded original. A pointer handed out by original_input() dangles once
// load_original_input() runs again.
std::unique_ptr<OriginalInput> &current()
{
    static std::unique_ptr<OriginalInput> original;
    return original;
}

// "DEV:INO" as the script writes them; false when the text is not that.
bool parse_identity(const char *text, unsigned long long &dev, unsigned long long &ino)
{
    char *end = nullptr;
    // strtoull reports overflow only through errno, so it is cleared first. "2049:131" yields 2049
    // and 131, while "2049:", ":131" and "2049:131x" are rejected.
    errno = 0;
    dev = strtoull(text, &end, 10);
    if (end == text || *end != ':' || errno)
        return false;
    const char *rest = end + 1;
    ino = strtoull(rest, &end, 10);
    return end != rest && *end == '\0' && !errno;
}

}  // namespace

void load_original_input(bool perl1)
{
    current().reset();
    const char *name = getenv("KES_ORIGINAL_INPUT");
    if (!perl1 || !name || !*name)
        return;
    const std::string path = name;
    const char *id = getenv("KES_ORIGINAL_ID");
    unsigned long long dev = 0, ino = 0;
    if (!id || !parse_identity(id, dev, ino))
        gerror1("the preprocessing script passed no identity of the input file '%s'",
                path.c_str());

    // Identity and text are both taken from this one descriptor, so a file swapped in under the
    // same name after the open cannot mix with the one that was checked.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        gerror2("cannot open the input file '%s' (%s)", path.c_str(), strerror(errno));
    struct stat st;
    const bool same = fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == dev &&
                      static_cast<unsigned long long>(st.st_ino) == ino;
    std::string text;
    // Starting from `same` skips the reading when the identity differs.
    bool ok = same;
    char buf[65536];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
        // Leaves with ok still true, so the size test below reports the error. At most one buffer
        // beyond the limit is held in memory.
        if (text.size() > kMaxText)
            break;
    }
    close(fd);
    // Tested before ok, which is false here too: a replaced file would otherwise be reported as
    // unreadable.
    if (!same)
        gerror1("the input file '%s' was replaced while it was being preprocessed", path.c_str());
    if (!ok)
        gerror1("cannot read the input file '%s'", path.c_str());
    if (text.size() > kMaxText)
        gerror2("the input file '%s' is larger than %zu bytes", path.c_str(), kMaxText);
    // Reached only when identity, reading and size have all passed, so a rejected file is neither
    // protected nor stored.
    protect_file(path, "input file");
    current().reset(new OriginalInput{path, text});
}

const OriginalInput *original_input()
{
    return current().get();
}
