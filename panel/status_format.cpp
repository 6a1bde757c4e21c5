// Status-text formatting without the C library's general number printer,
// which costs more than the rest of an orbital step. A fixed conversion is
// rounded from the exact binary value, ties to even, as the C library rounds
// it; whatever is not provably written the same way goes to std::vsnprintf.
#include "panel/status_format.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// 10^precision times a 53-bit significand stays below 2^63 up to 3 decimals.
constexpr int kMaxPrecision = 3;
constexpr std::uint64_t kPowersOfTen[kMaxPrecision + 1] = {1, 10, 100, 1000};
// Values from 2^52 up have no fraction bits: their digits are left to the library.
constexpr double kLargestFixedValue = 4503599627370496.0; // 2^52
constexpr int kSignificandBits = 52;                      // stored bits of a double's significand
constexpr int kExponentOffset = 1075;                     // exponent bias 1023 plus the 52 fraction bits
constexpr int kMaxWidth = 4096;                           // characters; wider fields go to the library
constexpr int kDigitRoom = 32;                            // characters of a number: sign, up to 20 digits, point

// The text being written: characters past the buffer are counted, not stored.
struct TextWriter {
    char* text;
    std::size_t size;
    std::size_t length;
};

void putRun(TextWriter& w, const char* run, std::size_t count) {
    if (w.length + 1 < w.size) {
        const std::size_t room = w.size - 1 - w.length;
        std::memcpy(w.text + w.length, run, count < room ? count : room);
    }
    w.length += count;
}

void put(TextWriter& w, char c) { putRun(w, &c, 1); }

void padTo(TextWriter& w, int width, std::size_t used) {
    for (std::size_t i = used; i < static_cast<std::size_t>(width); ++i) {
        put(w, ' ');
    }
}

// A number's characters, built backward from the end of `room`.
struct NumberText {
    char room[kDigitRoom];
    char* first = room + kDigitRoom;
};

void prependDigits(NumberText& t, std::uint64_t n) {
    do {
        *--t.first = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
}

void putNumber(TextWriter& w, const NumberText& t, int width) {
    const std::size_t count = static_cast<std::size_t>(t.room + kDigitRoom - t.first);
    padTo(w, width, count);
    putRun(w, t.first, count);
}

// magnitude * 10^precision rounded to the nearest integer, ties to even, from
// the exact binary value: magnitude = significand * 2^-shift exactly, so the
// product is an integer and the rounding is done on its bits alone.
// Needs 0 <= magnitude < 2^52, where shift is at least 1.
std::uint64_t roundedScaled(double magnitude, int precision) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biasedExponent = static_cast<int>(bits >> kSignificandBits);
    std::uint64_t significand = bits & ((std::uint64_t{1} << kSignificandBits) - 1);
    int shift = kExponentOffset - 1; // subnormal (and zero)
    if (biasedExponent != 0) {
        significand |= std::uint64_t{1} << kSignificandBits;
        shift = kExponentOffset - biasedExponent;
    }
    const std::uint64_t scaled = significand * kPowersOfTen[precision];
    if (shift >= 64) {
        return 0; // scaled < 2^63 <= 2^(shift-1): below one half
    }
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const bool up = rest > half || (rest == half && (whole & 1) != 0);
    return whole + (up ? 1 : 0);
}

// "%<width>.<precision>f"; false when the value is not one this file writes.
bool putFixed(TextWriter& w, double value, int width, int precision) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < kLargestFixedValue)) {
        return false; // not finite, or too large
    }
    std::uint64_t n = roundedScaled(magnitude, precision);
    NumberText t;
    if (precision > 0) {
        for (int p = 0; p < precision; ++p) {
            *--t.first = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        *--t.first = '.';
    }
    prependDigits(t, n);
    if (std::signbit(value)) {
        *--t.first = '-'; // "-0.00" for -0.001 and for -0.0, as the library writes
    }
    putNumber(w, t, width);
    return true;
}

void putInteger(TextWriter& w, int value, int width) {
    const bool negative = value < 0;
    NumberText t;
    prependDigits(t, negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                              : static_cast<std::uint64_t>(value));
    if (negative) {
        *--t.first = '-';
    }
    putNumber(w, t, width);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the whole text; false at the first conversion that is left to the library.
bool writeText(TextWriter& w, const char* format, va_list args) {
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            const char* next = std::strchr(f, '%');
            const std::size_t count = next != nullptr ? static_cast<std::size_t>(next - f) : std::strlen(f);
            putRun(w, f, count);
            f += count - 1;
            continue;
        }
        ++f;
        if (*f == '%') {
            put(w, '%');
            continue;
        }
        int width = 0;
        for (; isDigit(*f); ++f) {
            width = width * 10 + (*f - '0');
            if (width > kMaxWidth) {
                return false;
            }
        }
        int precision = -1;
        if (*f == '.') {
            precision = 0;
            for (++f; isDigit(*f); ++f) {
                precision = precision * 10 + (*f - '0');
                if (precision > kMaxPrecision) {
                    return false;
                }
            }
        }
        if (*f == 'l' && f[1] == 'f') {
            ++f; // "%lf" is "%f" in a printf
        }
        switch (*f) {
        case 'f':
            if (precision < 0 || !putFixed(w, va_arg(args, double), width, precision)) {
                return false; // the default six decimals, a huge or non-finite value
            }
            break;
        case 'd':
            if (precision >= 0) {
                return false;
            }
            putInteger(w, va_arg(args, int), width);
            break;
        case 'c':
            if (precision >= 0) {
                return false;
            }
            padTo(w, width, 1);
            put(w, static_cast<char>(va_arg(args, int)));
            break;
        case 's': {
            const char* s = precision < 0 ? va_arg(args, const char*) : nullptr;
            if (s == nullptr) {
                return false;
            }
            const std::size_t count = std::strlen(s);
            padTo(w, width, count);
            putRun(w, s, count);
            break;
        }
        default:
            return false; // flags, other conversions and lengths, a lone '%' at the end
        }
    }
    return true;
}

} // namespace

int formatStatusText(char* text, std::size_t size, const char* format, ...) {
    va_list args;
    va_list again;
    va_start(args, format);
    va_copy(again, args);
    TextWriter w{text, size, 0};
    const bool written = writeText(w, format, args);
    va_end(args);
    int length;
    if (written) {
        if (size > 0) {
            text[w.length < size ? w.length : size - 1] = '\0';
        }
        length = static_cast<int>(w.length);
    } else {
        length = std::vsnprintf(text, size, format, again);
    }
    va_end(again);
    return length;
}
