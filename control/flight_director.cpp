// The flight-director symbol: a circle with two wings and a fin, displaced
// by the smoothed yaw and pitch errors and tilted by the roll error, drawn
// over the host's 3D view while the camera is in the cockpit. Called once
// per step by the attitude control (above and below 122 km) and with dt 0 by
// the reset at simulation time zero.
#include "control/flight_director.h"

#include <cmath>

namespace {

constexpr double kPixelsPerUnit = 35.0; // pixels per unit of input (5 deg of error)
constexpr int kCircleRadius = 10;       // pixels
constexpr double kInnerSpan = 10.0;     // pixels from the centre where wings and fin start
constexpr double kOuterSpan = 20.0;     // pixels from the centre where they end

double limitUnit(double x) {
    if (x > 1.0) {
        return 1.0;
    }
    if (x < -1.0) {
        return -1.0;
    }
    return x;
}

// Pixel offset beyond any screen. Steps longer than 2 s (high time
// acceleration) make the filters diverge; their offsets are held here so that
// the integer pixel arithmetic cannot overflow.
constexpr double kMaxPixelOffset = 1.0e6; // pixels

// Drop the fraction, toward zero, as the symbol's pixel arithmetic does. A
// filter that has diverged to NaN draws at the centre.
int truncated(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x > kMaxPixelOffset) {
        x = kMaxPixelOffset;
    } else if (x < -kMaxPixelOffset) {
        x = -kMaxPixelOffset;
    }
    return static_cast<int>(x);
}

} // namespace

void drawFlightDirector(PluginState& s, double lateral, double vertical, double roll, double dt) {
    // Outside the cockpit view the symbol is not shown and the filters rest.
    if (!oapiCameraInternal()) {
        return;
    }
    if (dt == 0.0) {
        s.directorX = 0.0;
        s.directorY = 0.0;
        s.directorRoll = 0.0;
    }
    // An error outside its formulas' domain (NaN) shows as no error rather
    // than poisoning the filters and the pixel arithmetic; an infinite
    // lateral or vertical error is limited like any other large one.
    lateral = std::isnan(lateral) ? 0.0 : limitUnit(lateral);
    vertical = std::isnan(vertical) ? 0.0 : limitUnit(vertical);
    roll = std::isfinite(roll) ? roll : 0.0;

    // First-order filters with a time constant of 1 s.
    s.directorX += (lateral - s.directorX) * dt;
    s.directorY += (vertical - s.directorY) * dt;
    s.directorRoll += (roll - s.directorRoll) * dt;

    // Without a drawing context (no render window) the filters still run.
    if (s.viewportDC == nullptr) {
        return;
    }
    const int px = s.viewportWidth / 2 + truncated(kPixelsPerUnit * s.directorX);
    const int py = s.viewportHeight / 2 + truncated(kPixelsPerUnit * s.directorY); // window y grows downward
    Arc(s.viewportDC, px - kCircleRadius, py - kCircleRadius, px + kCircleRadius, py + kCircleRadius,
        px + kCircleRadius, py, px + kCircleRadius, py);

    const double c = std::cos(s.directorRoll);
    const double sn = std::sin(s.directorRoll);
    // The ends of the wings and the fin lie on two circles: four pixel
    // offsets serve all six points.
    const int outerC = truncated(kOuterSpan * c);
    const int outerS = truncated(kOuterSpan * sn);
    const int innerC = truncated(kInnerSpan * c);
    const int innerS = truncated(kInnerSpan * sn);
    // Left wing, right wing, fin; a positive roll turns the symbol clockwise.
    MoveToEx(s.viewportDC, px - outerC, py - outerS, nullptr);
    LineTo(s.viewportDC, px - innerC, py - innerS);
    MoveToEx(s.viewportDC, px + outerC, py + outerS, nullptr);
    LineTo(s.viewportDC, px + innerC, py + innerS);
    MoveToEx(s.viewportDC, px + innerS, py - innerC, nullptr);
    LineTo(s.viewportDC, px + outerS, py - outerC);
}
