// Compass directions and great-circle courses on the navigation sphere.
#include "navdata/spherical.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// Rounding can push a cosine just past +-1, and antipodal points make the
// bearing quotient 0/0; both fold back into the domain of arccos.
double clampCosine(double c) {
    if (c > 1.0) {
        return 1.0;
    }
    if (!(c >= -1.0)) { // below -1 or not a number
        return -1.0;
    }
    return c;
}
} // namespace

double headingFromComponents(double a, double b) {
    if (a == 0.0 && b == 0.0) {
        return 0.0;
    }
    double h;
    // Keep the arctangent's argument within [-1, 1].
    if (std::fabs(a) > std::fabs(b)) {
        h = std::atan(b / a);
        if (a < 0.0) {
            h += kPi;
        }
    } else {
        h = kHalfPi - std::atan(a / b);
        if (b < 0.0) {
            h += kPi;
        }
    }
    if (h < 0.0) {
        h += kTwoPi;
    }
    return h;
}

namespace {
// Cosine of the central angle between the two points, with the longitude
// difference from point 1 to point 2 wrapped into -pi..pi; point 2's
// latitude comes as its sine and cosine.
double centralAngleCosine(double lat1, double lon1, double sinLat2, double cosLat2, double lon2, double& dLon) {
    dLon = lon2 - lon1;
    if (dLon > kPi) {
        dLon -= kTwoPi;
    }
    if (dLon < -kPi) {
        dLon += kTwoPi;
    }
    return clampCosine(std::sin(lat1) * sinLat2 + std::cos(lat1) * cosLat2 * std::cos(dLon));
}
} // namespace

double greatCircleDistanceTo(double lat1, double lon1, double sinLat2, double cosLat2, double lon2) {
    double dLon = 0.0;
    return std::acos(centralAngleCosine(lat1, lon1, sinLat2, cosLat2, lon2, dLon)) * kSphereRadius;
}

double greatCircleDistance(double lat1, double lon1, double lat2, double lon2) {
    return greatCircleDistanceTo(lat1, lon1, std::sin(lat2), std::cos(lat2), lon2);
}

void greatCircleBearingDistance(double lat1, double lon1, double lat2, double lon2, double& bearing,
                                double& distance) {
    double dLon = 0.0;
    const double sinLat2 = std::sin(lat2);
    const double c = centralAngleCosine(lat1, lon1, sinLat2, std::cos(lat2), lon2, dLon);
    const double centralAngle = std::acos(c);
    distance = centralAngle * kSphereRadius;
    if (centralAngle == 0.0) {
        bearing = 0.0;
    } else {
        const double q = clampCosine((sinLat2 - std::sin(lat1) * c) / (std::sqrt(1.0 - c * c) * std::cos(lat1)));
        bearing = std::acos(q);
    }
    if (dLon < 0.0) {
        bearing = kTwoPi - bearing; // point 2 lies west of point 1
    }
}
