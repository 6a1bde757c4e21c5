// Compass headings and great-circle courses against hand-worked geometry.
#include "navdata/spherical.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

struct HeadingCase {
    double a, b, expected;
};

// Hunts a wrong quadrant or a negative result from the two-branch arctangent.
TEST(HeadingFromComponents, QuadrantsAndZero) {
    const HeadingCase cases[] = {
        {0.0, 0.0, 0.0},        {1.0, 0.0, 0.0},          {0.0, 1.0, kPi / 2},      {-1.0, 0.0, kPi},
        {0.0, -1.0, 3 * kPi / 2}, {1.0, -1.0, 7 * kPi / 4}, {-1.0, 1.0, 3 * kPi / 4}, {1.0, 1.0, kPi / 4},
        {-3.0, -1.0, kPi + std::atan(1.0 / 3.0)},
    };
    for (const HeadingCase& c : cases) {
        EXPECT_NEAR(headingFromComponents(c.a, c.b), c.expected, 1e-12) << c.a << ", " << c.b;
        EXPECT_GE(headingFromComponents(c.a, c.b), 0.0);
        EXPECT_LT(headingFromComponents(c.a, c.b), 2 * kPi);
    }
}

struct CourseCase {
    const char* what;
    double lat1, lon1, lat2, lon2;
    double bearing, distance;
};

// Hunts a wrong east/west resolution, a missed longitude wrap or an unclamped arccos,
// and a distance-only form that drifts from the bearing's by as much as one bit
// (the orbital prediction's runway distance must not move when it changes form).
// The cosine-rule bearing loses precision over short arcs (about 3e-7 rad at
// 64 km), which bounds the bearing tolerance.
TEST(GreatCircleBearingDistance, HandWorkedCourses) {
    const CourseCase cases[] = {
        {"same point", 0.3, 0.2, 0.3, 0.2, 0.0, 0.0},
        {"east", 0.0, 0.0, 0.0, 0.01, kPi / 2, 0.01 * kSphereRadius},
        {"north", 0.0, 0.0, 0.01, 0.0, 0.0, 0.01 * kSphereRadius},
        {"south", 0.0, 0.0, -0.01, 0.0, kPi, 0.01 * kSphereRadius},
        {"west", 0.0, 0.0, 0.0, -0.01, 3 * kPi / 2, 0.01 * kSphereRadius},
        {"across the date line", 0.0, 3.1, 0.0, -3.1, kPi / 2, (2 * kPi - 6.2) * kSphereRadius},
        {"antipodes", 0.0, 0.0, 0.0, kPi, kPi, 20001600.0},
    };
    for (const CourseCase& c : cases) {
        double bearing = -1.0;
        double distance = -1.0;
        greatCircleBearingDistance(c.lat1, c.lon1, c.lat2, c.lon2, bearing, distance);
        EXPECT_NEAR(bearing, c.bearing, 1e-6) << c.what;
        EXPECT_NEAR(distance, c.distance, 1e-6) << c.what;
        EXPECT_EQ(greatCircleDistance(c.lat1, c.lon1, c.lat2, c.lon2), distance) << c.what;
        EXPECT_EQ(greatCircleDistanceTo(c.lat1, c.lon1, std::sin(c.lat2), std::cos(c.lat2), c.lon2), distance)
            << c.what;
    }
}

// Hunts a bearing that goes negative instead of wrapping just below a full turn.
TEST(GreatCircleBearingDistance, NorthWithTinyWestwardOffsetStaysBelowFullTurn) {
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(0.0, 0.0, 0.01, -1e-9, bearing, distance);
    EXPECT_GT(bearing, 2 * kPi - 1e-6);
    EXPECT_LE(bearing, 2 * kPi);
}

// An arc-minute of great circle is exactly one nautical mile on this sphere.
TEST(GreatCircleBearingDistance, ArcMinuteIsOneNauticalMile) {
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(0.5, 1.0, 0.5 + kPi / 10800.0, 1.0, bearing, distance);
    EXPECT_NEAR(distance, 1852.0, 1e-6);
    EXPECT_NEAR(bearing, 0.0, 1e-4); // about 0.001 deg: the cosine rule's limit at 1852 m
}
} // namespace
