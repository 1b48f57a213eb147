// Files written under a temporary name and renamed when complete.
#include "common/output_file.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/messages.h"
#include "common/protected_files.h"

OutputFile::OutputFile(const std::string &path) : path_(path)
{
    check_output_file(path);
    // mkstemp creates the file readable by its owner only; a generated file
    // gets the usual permissions instead.
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        gerror1("cannot open '%s'", path.c_str());
    temp_ = name.data();
    const mode_t mask = umask(0);
    umask(mask);
    fp_ = fdopen(fd, "w");
    if (fchmod(fd, 0666 & ~mask) != 0 || !fp_) {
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
    if (fp_)
        fclose(fp_);
    if (!done_ && !temp_.empty())
        remove(temp_.c_str());
}

void OutputFile::commit()
{
    bool ok = fflush(fp_) == 0 && !ferror(fp_);
    ok = fclose(fp_) == 0 && ok;
    fp_ = nullptr;
    if (!ok || rename(temp_.c_str(), path_.c_str()) != 0) {
        remove(temp_.c_str());
        temp_.clear();
        gerror1("cannot write '%s'", path_.c_str());
    }
    done_ = true;
}
