// Checked writes through a temporary file and a rename, and bounded reads.
#include "sim/host/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simhost {

namespace fs = std::filesystem;

namespace {

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error);
}

} // namespace

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

std::FILE* OutputFile::open(const std::string& path, std::string& error) {
    path_ = path;
    struct stat st {};
    const bool device = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (device) {
        file_ = std::fopen(path.c_str(), "w");
        if (file_ == nullptr) {
            error = cannotWrite(path, errno);
        }
        return file_;
    }
    // Beside the file, so that the rename stays within one file system.
    fs::path p(path);
    // Appended in place: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + string.
    std::string hidden = ".";
    hidden += p.filename().string();
    hidden += ".tmp-XXXXXX";
    std::string pattern = (p.parent_path() / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = cannotWrite(path, errno);
        return nullptr;
    }
    // mkstemp's mode is 0600; the output is an ordinary file of the user's umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temporary_ = pattern;
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        error = cannotWrite(path, errno);
        ::close(fd);
    }
    return file_;
}

bool OutputFile::commit(std::string& error) {
    if (file_ == nullptr) {
        error = cannotWrite(path_, EBADF);
        return false;
    }
    // An earlier buffered write that failed leaves only the error flag; the close may then succeed.
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
    const int writeError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (failed || !closed) {
        error = cannotWrite(path_, failed ? (writeError != 0 ? writeError : EIO) : closeError);
        return false;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error = cannotWrite(path_, errno);
            return false;
        }
        temporary_.clear();
    }
    return true;
}

bool writeOutputFile(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    std::FILE* f = out.open(path, error);
    if (f == nullptr) {
        return false;
    }
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        error = cannotWrite(path, errno != 0 ? errno : EIO);
        return false;
    }
    return out.commit(error);
}

bool readBoundedFile(const std::string& path, std::size_t limit, const std::string& what, std::string& text,
                     std::string& problem) {
    text.clear();
    // Opened without waiting: a FIFO's open would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open the " + what;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode) ? "a folder, not a " + what
                                      : "not a regular file (a FIFO, socket or device), not a " + what;
        ::close(fd);
        return false;
    }
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = "cannot read the " + what;
            ::close(fd);
            text.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(piece, static_cast<std::size_t>(n));
        // A file that grows while it is read is still refused at the limit.
        if (text.size() > limit) {
            problem = "larger than " + std::to_string(limit) + " bytes, not a " + what;
            ::close(fd);
            text.clear();
            return false;
        }
    }
    ::close(fd);
    return true;
}

} // namespace simhost
