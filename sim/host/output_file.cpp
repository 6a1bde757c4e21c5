// Checked writes through a temporary file and a rename, and bounded reads.
#include "sim/host/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        problem = "a folder, not a " + what;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot open the " + what;
        return false;
    }
    text.clear();
    char piece[64 * 1024];
    while (in) {
        in.read(piece, sizeof piece);
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit) {
            problem = "larger than " + std::to_string(limit) + " bytes, not a " + what;
            text.clear();
            return false;
        }
    }
    if (in.bad()) {
        problem = "cannot read the " + what;
        return false;
    }
    return true;
}

} // namespace simhost
