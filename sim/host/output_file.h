// Files the host writes (a log, its run facts, a campaign's results): made
// under a temporary name beside the file and renamed into place when every
// byte and the close succeeded, so that a full disk, a read-only folder or
// a killed run leaves the old file or none, never a half-written one.
#pragma once

#include <cstdio>
#include <string>

namespace simhost {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // an output never committed is removed

    // Opens `path` for writing: a temporary file beside it, or the path
    // itself when it names a device (/dev/stdout, /dev/full), which cannot
    // be renamed over. Null with `error` ("cannot write 'PATH': reason").
    std::FILE* open(const std::string& path, std::string& error);
    // Every write and the close checked, then the rename; false with `error`.
    bool commit(std::string& error);
    std::FILE* file() const { return file_; }
    // The temporary file's path while it is being written ("" when writing a device or committed).
    const std::string& temporaryPath() const { return temporary_; }

private:
    std::string path_;
    std::string temporary_; // empty when writing the path itself
    std::FILE* file_ = nullptr;
};

// `text` written as the whole of `path` through an OutputFile.
bool writeOutputFile(const std::string& path, const std::string& text, std::string& error);

// Reads at most `limit` bytes of the regular file `path` in bounded pieces:
// a FIFO, socket or device (/dev/zero) is refused at once, without waiting
// on it, and a file that grows without end at the limit. False with
// `problem` in the words of `what` ("scenario file"): "a folder, not a
// scenario file", "not a regular file (a FIFO, socket or device), not a
// scenario file", "cannot open the scenario file", "larger than N bytes, not
// a scenario file", "cannot read the scenario file".
bool readBoundedFile(const std::string& path, std::size_t limit, const std::string& what, std::string& text,
                     std::string& problem);

} // namespace simhost
