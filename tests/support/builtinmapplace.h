#pragma once

// Where a place lies on the map's built-in picture, worked out here from its
// definition rather than through the map state: the picture is the
// Web-Mercator square from 19 degrees east over 172 degrees of longitude
// (west of 19 degrees east counts from the antimeridian on), its north edge
// at 83 degrees north. Fractions of the picture's side from its top-left
// corner.

#include <QPointF>

#include <cmath>

namespace OXTTest {

inline QPointF onBuiltInPicture(double longitude, double latitude)
{
    const double pi = std::acos(-1.0);
    const auto mercator = [pi](double degrees) { return std::log(std::tan(pi / 4 + degrees * pi / 360)); };
    const double side = 172 * pi / 180;
    const double east = longitude < 19 ? longitude + 360 : longitude;
    return QPointF((east - 19) * pi / 180 / side, (mercator(83) - mercator(latitude)) / side);
}

} // namespace OXTTest
