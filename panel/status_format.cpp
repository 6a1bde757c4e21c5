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
constexpr int kDigitRoom = 24;                            // characters of the decimal digits of a 64-bit value

// The text being written: characters past the buffer are counted, not stored.
struct TextWriter {
    char* text;
    std::size_t size;
    std::size_t length;
};

void put(TextWriter& w, char c) {
    if (w.length + 1 < w.size) {
        w.text[w.length] = c;
    }
    ++w.length;
}

void padTo(TextWriter& w, int width, std::size_t used) {
    for (std::size_t i = used; i < static_cast<std::size_t>(width); ++i) {
        put(w, ' ');
    }
}

// Decimal digits of n, most significant first, into digits; returns their count.
int decimalDigits(std::uint64_t n, char (&digits)[kDigitRoom]) {
    char reversed[kDigitRoom];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    return count;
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
    const std::uint64_t n = roundedScaled(magnitude, precision);
    const std::uint64_t unit = kPowersOfTen[precision];
    char digits[kDigitRoom];
    const int count = decimalDigits(n / unit, digits);
    const bool negative = std::signbit(value); // "-0.00" for -0.001 and for -0.0, as the library writes
    const std::size_t used =
        static_cast<std::size_t>(count) + (negative ? 1 : 0) + (precision > 0 ? 1 + precision : 0);
    padTo(w, width, used);
    if (negative) {
        put(w, '-');
    }
    for (int i = 0; i < count; ++i) {
        put(w, digits[i]);
    }
    if (precision > 0) {
        put(w, '.');
        std::uint64_t fraction = n % unit;
        for (int p = precision - 1; p >= 0; --p) {
            const std::uint64_t place = kPowersOfTen[p];
            put(w, static_cast<char>('0' + fraction / place));
            fraction %= place;
        }
    }
    return true;
}

void putInteger(TextWriter& w, int value, int width) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                 : static_cast<std::uint64_t>(value);
    char digits[kDigitRoom];
    const int count = decimalDigits(magnitude, digits);
    padTo(w, width, static_cast<std::size_t>(count) + (negative ? 1 : 0));
    if (negative) {
        put(w, '-');
    }
    for (int i = 0; i < count; ++i) {
        put(w, digits[i]);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the whole text; false at the first conversion that is left to the library.
bool writeText(TextWriter& w, const char* format, va_list args) {
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            put(w, *f);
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
            padTo(w, width, std::strlen(s));
            for (; *s != '\0'; ++s) {
                put(w, *s);
            }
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
