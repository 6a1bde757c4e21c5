// The status texts' own formatter against the C library's snprintf, which
// wrote every status text before it: the same bytes, the same length, the
// same truncation, for the formats the phases use and for values anywhere.
#include "panel/status_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

// The formats under test are handed through as data.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-overflow" // a null string, on purpose
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

constexpr std::size_t kRoom = 400; // room for "%4.2lf" of the largest double
constexpr char kUntouched = '#';   // fill that shows a write past the text

// Both writers into buffers of `size` inside untouched room; compares every
// byte of the room, so a write past the size fails as well as a wrong digit.
template <class... Args>
::testing::AssertionResult sameAsLibrary(std::size_t size, const char* format, Args... args) {
    char mine[kRoom];
    char library[kRoom];
    std::memset(mine, kUntouched, sizeof mine);
    std::memset(library, kUntouched, sizeof library);
    const int mineLength = formatStatusText(mine, size, format, args...);
    const int libraryLength = std::snprintf(library, size, format, args...);
    if (mineLength != libraryLength || std::memcmp(mine, library, sizeof mine) != 0) {
        return ::testing::AssertionFailure()
               << "format \"" << format << "\" size " << size << ": \"" << std::string(mine, size > 0 ? std::strlen(mine) : 0)
               << "\" (" << mineLength << ") against \"" << std::string(library, size > 0 ? std::strlen(library) : 0)
               << "\" (" << libraryLength << ")";
    }
    return ::testing::AssertionSuccess();
}

template <class... Args>
::testing::AssertionResult sameAsLibrary(const char* format, Args... args) {
    return sameAsLibrary(kRoom, format, args...);
}

std::string fixedFormat(int width, int precision) {
    char format[16];
    if (width > 0) {
        std::snprintf(format, sizeof format, "%%%d.%dlf", width, precision);
    } else {
        std::snprintf(format, sizeof format, "%%.%dlf", precision);
    }
    return format;
}

constexpr int kWidths[] = {0, 1, 2, 3, 4, 5, 7, 9};

// Hunts a wrong digit, sign, padding or fallback in the status texts the
// phases write, at the values that choose each branch of the formatter.
TEST(StatusFormat, PhaseTextsAsTheLibraryWritesThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = {0.0,    -0.0,   0.004,   0.005,      0.015,   0.125,  0.375,   -0.125, 0.5,
                            1.5,    2.5,    -2.5,    -0.4,       -0.5,    -0.6,   -0.001,  6.605,  4285.5,
                            9.995,  99.5,   999.5,   9999.5,     1e15,    -1e15,  4503599627370495.5,
                            4503599627370496.0,  9007199254740993.0, 1e300, -DBL_MAX, DBL_MIN,
                            5e-324, nan,    -nan,    inf,        -inf};
    for (const double a : edges) {
        for (const double b : edges) {
            EXPECT_TRUE(sameAsLibrary("Dist %4.2lfM Cross %5.0lfkm", a, b));
            EXPECT_TRUE(sameAsLibrary("Downrange Err %7.0lf km", a - b));
            EXPECT_TRUE(sameAsLibrary("HAC  GS %5.1lf Loc %5.1lf", a, b));
            EXPECT_TRUE(sameAsLibrary("Flare  VS  %4.1lf H  %3.1lf", a, b));
            EXPECT_TRUE(sameAsLibrary("VS %4.2lf V %5.2lf SB%2d", a, b, 7));
            EXPECT_TRUE(sameAsLibrary("TAEM V%5.2lf D%2.0lf B%3.0lf SB%2d %c ", a, b, a, -3, 'R'));
            EXPECT_TRUE(sameAsLibrary("Coast to HAC  D %4.1lf %c", a * b, 'L'));
        }
    }
    for (const int n : {INT_MIN, INT_MIN + 1, -100, -10, -9, -1, 0, 1, 9, 10, 99, 100, INT_MAX}) {
        EXPECT_TRUE(sameAsLibrary("SB%2d", n));
        EXPECT_TRUE(sameAsLibrary("%d|%7d|%1d", n, n, n));
    }
    EXPECT_TRUE(sameAsLibrary("%s", " Past Ldg"));
    EXPECT_TRUE(sameAsLibrary("[%12s] %c%3c 100%%", "Too Wide", 'x', 'y'));
    EXPECT_TRUE(sameAsLibrary("%.f %3.lf", 2.5, 3.5));
    // Left to the library: flags, other conversions, default and long precisions, lengths.
    EXPECT_TRUE(sameAsLibrary("%-6.1lf|%+5.1lf|%05.1lf|% .2lf|%#.0lf", -1.25, 1.25, 1.25, 1.25, 3.0));
    EXPECT_TRUE(sameAsLibrary("%lf %f %.4lf %.17f %e %g %a", 0.1, 0.1, 0.00005, 0.1, 1234.5, 1234.5, 0.5));
    EXPECT_TRUE(sameAsLibrary("%ld %5.3d %*d %x %u", 123456789012L, 7, 4, 5, 255u, 9u));
    EXPECT_TRUE(sameAsLibrary("%s|%.3s", static_cast<const char*>(nullptr), "abcdef"));
    EXPECT_TRUE(sameAsLibrary("%10000.1lf", 1.0));
    EXPECT_TRUE(sameAsLibrary("trailing %"));
}

// Hunts a write past a short buffer, a missing terminator and a wrong length
// when the text does not fit (the status line is 80 characters).
TEST(StatusFormat, TruncatesAsTheLibraryDoes) {
    for (std::size_t size = 0; size < 48; ++size) {
        EXPECT_TRUE(sameAsLibrary(size, "Waiting for Burn, dist %4.2lfM Cross %5.0lf", 6.6049, -4285.5));
        EXPECT_TRUE(sameAsLibrary(size, "TAEM V%5.2lf D%2.0lf B%3.0lf SB%2d %c ", -12.345, 44.5, 180.0, 65, 'L'));
        EXPECT_TRUE(sameAsLibrary(size, "%s%c", "Orienting for EI", 'x'));
        EXPECT_TRUE(sameAsLibrary(size, "Dist %4.2lfM", std::numeric_limits<double>::infinity()));
    }
}

// Hunts a wrong rounding of exact ties (the library rounds a tie of the
// binary value to the even digit): every tie j / 2^(p+1) with odd j up to
// 2^16 at each precision p, and the neighbouring doubles on both sides.
TEST(StatusFormat, EveryExactTieAndItsNeighbours) {
    for (int precision = 0; precision <= 3; ++precision) {
        const std::string format = fixedFormat(5, precision);
        const double scale = std::ldexp(1.0, -(precision + 1));
        for (int j = 1; j < (1 << 16); j += 2) {
            const double tie = j * scale;
            for (const double x : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie}) {
                ASSERT_TRUE(sameAsLibrary(format.c_str(), x));
            }
        }
    }
}

// Hunts any disagreement over the whole range of doubles: random bit
// patterns (subnormals, non-finite values, huge values), values spread
// evenly in logarithm from 1e-9 to 1e17, and values a hair from a rounding
// boundary of each precision, at every precision written here and beyond.
TEST(StatusFormat, RandomValuesOverTheWholeRange) {
    std::mt19937_64 random(20261223);
    std::uniform_real_distribution<double> decade(-9.0, 17.0);
    std::uniform_int_distribution<std::int64_t> boundary(0, std::int64_t{1} << 45);
    std::uniform_int_distribution<int> ulps(-3, 3);
    for (int n = 0; n < 25000; ++n) {
        for (int precision = 0; precision <= 4; ++precision) {
            const int width = kWidths[n % std::size(kWidths)];
            const std::string format = fixedFormat(width, precision);
            const double anyBits = std::bit_cast<double>(random());
            const double spread = std::pow(10.0, decade(random)) * ((random() & 1) != 0 ? -1.0 : 1.0);
            // A decimal half-way point k + 1/2 at this precision, nudged a few doubles either way.
            double nearBoundary = (static_cast<double>(boundary(random)) + 0.5) / std::pow(10.0, precision);
            for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1) {
                nearBoundary = std::nextafter(nearBoundary, k > 0 ? 1e300 : -1e300);
            }
            ASSERT_TRUE(sameAsLibrary(format.c_str(), anyBits));
            ASSERT_TRUE(sameAsLibrary(format.c_str(), spread));
            ASSERT_TRUE(sameAsLibrary(format.c_str(), nearBoundary));
        }
    }
}

} // namespace
