// A scratch directory for one test: created empty, made the working
// directory while the test runs (so that files a run writes by a relative
// name land there), and removed with everything in it at the end, also
// when the test fails.  With helpers to write and read its files and to run
// a command in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>

class ScratchDir {
public:
    ScratchDir()
    {
        std::string templ = testing::TempDir() + "kes_scratch_XXXXXX";
        char *made = mkdtemp(&templ[0]);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        path_ = made;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            old_ = cwd;
        if (chdir(path_.c_str()) != 0)
            throw std::runtime_error("chdir failed");
    }
    ~ScratchDir()
    {
        if (!old_.empty() && chdir(old_.c_str()) != 0)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (ec)
            ADD_FAILURE() << "could not remove " << path_ << ": " << ec.message();
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes `content` into file(name) and returns that path.
    std::string write(const std::string &name, const std::string &content) const
    {
        std::ofstream f(file(name), std::ios::binary);
        f << content;
        return file(name);
    }
    // The content of file(name), "" when it cannot be read.
    std::string read(const std::string &name) const
    {
        std::ifstream f(file(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    bool exists(const std::string &name) const { return std::ifstream(file(name)).good(); }

    // Runs a shell command in the directory; its standard output goes into
    // *out when given.  Returns the exit status, -1 when it did not exit.
    int run(const std::string &command, std::string *out = nullptr) const
    {
        const std::string c = "cd '" + path_ + "' && " + command;
        FILE *p = popen(c.c_str(), "r");
        if (!p)
            return -1;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        const int st = pclose(p);
        if (out)
            *out = text;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    std::string path_, old_;
};
