// Files written under a temporary name and renamed when complete.
#include "common/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/messages.h"
#include "common/protected_files.h"

OutputFile::OutputFile(const std::string &path) : path_(path)
{
    // Runs before anything is created, so a refused path leaves no temporary behind.
    check_output_file(path);
    // mkstemp creates the file readable by its owner only; a generated file
    // gets the usual permissions instead.
    std::vector<char> name(path.begin(), path.end());
    // mkstemp overwrites the six X's in place, so it needs a writable buffer that ends in a zero
    // byte. The temporary shares the target's folder because rename cannot cross file systems.
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        gerror1("cannot open '%s'", path.c_str());
    temp_ = name.data();
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fp_ = fdopen(fd, "w");
    if (fchmod(fd, 0666 & ~mask) != 0 || !fp_) {
        // fclose also closes fd, so just one of the two calls may run.
        if (fp_)
            fclose(fp_);
        else
            close(fd);
        fp_ = nullptr;
        remove(temp_.c_str());
        gerror1("cannot open '%s'", path.c_str());
    }
}

OutputFile::~OutputFile()
{
    // commit() sets fp_ to null, which keeps the stream from being closed twice.
    if (fp_)
        fclose(fp_);
    if (!done_ && !temp_.empty())
        remove(temp_.c_str());
}

void OutputFile::commit()
{
    bool ok = fflush(fp_) == 0 && !ferror(fp_);
    // fclose stands first in the expression so that the stream is closed even when the flush
    // failed. Its result counts because a delayed write error can surface there.
    ok = fclose(fp_) == 0 && ok;
    fp_ = nullptr;
    if (!ok || rename(temp_.c_str(), path_.c_str()) != 0) {
        remove(temp_.c_str());
        // An empty name tells the destructor that nothing is left to remove.
        temp_.clear();
        gerror1("cannot write '%s'", path_.c_str());
    }
    done_ = true;
}

namespace {

// The folder part of a path, with its "/", or "" for a bare name.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool write_all(int fd, const std::string &text)
{
    // write may accept only part of the text, so the loop continues from the bytes already taken
    // and repeats a call interrupted by a signal.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string write_beside(const std::string &path, const std::string &text, int mode,
                         std::string *why)
{
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        if (why)
            *why = strerror(errno);
        return "";
    }
    if (mode < 0) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<int>(0666 & ~mask);
    }
    // A refused permission change (EPERM) is tolerated, and the text is still written.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 || errno == EPERM;
    // The data reaches the disk before the caller can rename the file, so after a crash the final
    // name does not stand for unwritten contents.
    ok = ok && write_all(fd, text) && fsync(fd) == 0;
    // Kept now because close may overwrite errno.
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        if (why)
            *why = strerror(saved ? saved : errno);
        unlink(name.data());
        return "";
    }
    return name.data();
}

bool write_whole_file(const std::string &path, const std::string &text, int mode,
                      std::string *why)
{
    check_output_file(path);
    const std::string temp = write_beside(path, text, mode, why);
    if (temp.empty())
        return false;
    if (rename(temp.c_str(), path.c_str()) != 0) {
        // The reason is copied before unlink, which may change errno.
        if (why)
            *why = strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // The file is in place; a folder that cannot be synced changes nothing.
    sync_folder_of(path);
    return true;
}

bool sync_folder_of(const std::string &path)
{
    const std::string folder = folder_of(path);
    // A bare name has no folder part, so the current directory is opened; "out/a.txt" opens
    // "out/".
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder; the rename itself has happened.
    const bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    close(fd);
    return ok;
}
