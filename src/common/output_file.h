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

// Writes `text` whole into a new file beside `path` (a unique name, created
// exclusively, so no planted file or symbolic link is followed), forces it
// to the disk and renames it to `path`, replacing any file or symbolic link
// of that name in one step.  The new file gets the permissions `mode` when
// it is >= 0, else those a plain fopen(path, "w") would give.  False when
// anything failed, with `why` (when given) saying what; the temporary is
// removed then and a file of that name stays as it was.  Fatal when `path`
// is a file the run reads (check_output_file).
bool write_whole_file(const std::string &path, const std::string &text, int mode = -1,
                      std::string *why = nullptr);

// Writes `text` whole into a new file beside `path` under a unique name
// (see above) and forces it to the disk, without renaming it: the name of
// the new file, or "" when it could not be written (`why` says why).  The
// caller decides whether the new file may replace `path`: this is how a
// rewrite replaces its own input.
std::string write_beside(const std::string &path, const std::string &text, int mode = -1,
                         std::string *why = nullptr);

// Forces the folder entry of `path` (a rename into that folder) to the disk;
// false when that failed.
bool sync_folder_of(const std::string &path);
