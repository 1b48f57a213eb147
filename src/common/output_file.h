// A file that appears under its name only when it is complete.
//
// The text is written under a temporary name beside the final one and
// renamed to it at the end, so a run that fails while writing leaves neither
// a half-written file nor a stray temporary, and a file of that name from an
// earlier run stays whole until the new one replaces it.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    // Creates the temporary in the directory of `path`, with the permissions
    // a plain fopen(path, "w") would give.  Fatal "cannot open '%s'" (with
    // `path`) when it cannot be created, and fatal when `path` is a file the
    // run reads (check_output_file).
    explicit OutputFile(const std::string &path);

    // Closes and removes the temporary unless commit() has succeeded.
    ~OutputFile();

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The open stream; valid until commit().
    FILE *get() const { return fp_; }

    // Flushes and closes the temporary and renames it to `path`, replacing
    // any file of that name.  Fatal "cannot write '%s'" (with `path`) when a
    // write, the close or the rename failed; the temporary is removed then.
    void commit();

private:
    std::string path_;
    std::string temp_;
    FILE *fp_ = nullptr;
    bool done_ = false;
};
