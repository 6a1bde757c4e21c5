// Spherical navigation: compass directions of vector components and the
// great-circle bearing and distance between two points.
#pragma once

// Radius of the sphere on which great-circle distances are measured: one
// arc-minute is exactly 1852 m (1852 x 10800 / pi).
constexpr double kSphereRadius = 6366707.019493707; // m

// Half a turn as the navigation computes it, to the last digit of a double;
// the runway catalogue's reverse headings use it too. (The guidance's wraps
// keep their own shorter kHalfTurn.)
constexpr double kPi = 3.141592653589793; // rad

// Direction of the vector with component a along the reference axis and b
// along the axis 90 deg clockwise from it, in [0, 2pi); 0 for (0, 0).
double headingFromComponents(double a, double b);

// Initial great-circle bearing (rad, 0..2pi clockwise from north) at point 1
// toward point 2 and the distance between them (m on kSphereRadius).
void greatCircleBearingDistance(double lat1, double lon1, double lat2, double lon2, double& bearing,
                                double& distance);
// The same distance alone, for a step that needs no bearing.
double greatCircleDistance(double lat1, double lon1, double lat2, double lon2);
// The same distance, to a point whose latitude's sine and cosine the caller
// has already computed (the runway threshold, in the orbital prediction);
// the same bits as greatCircleDistance.
double greatCircleDistanceTo(double lat1, double lon1, double sinLat2, double cosLat2, double lon2);
