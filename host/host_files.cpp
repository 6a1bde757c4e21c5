// Line reading of the host's text files with the platform's text-mode rules.
#include "host/host_files.h"

#if defined(_WIN32)
#include <cstring>

namespace {
// The host's paths fit its 256-character buffers: a longer one names a file
// that cannot be opened.
constexpr std::size_t kMaxHostPathLength = 255; // characters, terminator excluded
} // namespace

// In the host the module opens the files itself, relative to the host's
// working folder (its installation folder), in text mode: the C library
// folds CR LF into one newline, and backslashes are the platform's own.
std::FILE* hostOpenTextFile(const char* hostPath) {
    if (hostPath == nullptr || hostPath[0] == '\0' || std::strlen(hostPath) > kMaxHostPathLength) {
        return nullptr;
    }
    return std::fopen(hostPath, "r");
}
#endif

char* hostReadLine(char* buffer, int size, std::FILE* file) {
    if (buffer == nullptr || file == nullptr || size <= 0) {
        return nullptr;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    int count = 0;
    while (count < size - 1) {
        int c = std::getc(file);
        if (c == EOF) {
            break;
        }
        if (c == '\r') {
            // Text mode folds CR LF into one newline; a lone CR stays.
            int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (count == 0) {
        return nullptr;
    }
    buffer[count] = '\0';
    return buffer;
}
