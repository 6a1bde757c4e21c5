// The status texts' own formatting: the guidance phases format a status text
// every step, so the few conversions their fixed format strings use are
// written here directly, digit for digit as the C library writes them.
#pragma once

#include <cstddef>

#if defined(__GNUC__)
#define DOVRANE_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DOVRANE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Same contract and the same bytes as std::snprintf(text, size, format, ...):
// writes at most size - 1 characters and a terminator, returns the length
// the whole text would have. Written here: plain characters, "%%", and,
// with an optional width and no flags, "%[.p]f" / "%[.p]lf" (precision 0 to
// 3) of a finite value below 2^52 in magnitude, "%d", "%c" and "%s". Any
// other conversion or value (non-finite, huge, a null string) leaves the
// whole text to std::vsnprintf.
int formatStatusText(char* text, std::size_t size, const char* format, ...) DOVRANE_PRINTF_FORMAT(3, 4);
