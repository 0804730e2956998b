/*
 * Rasterises the mark by evaluating, at each pixel centre, signed distances to a rounded square, a
 * ring and a polyline heartbeat, all scaled from unit geometry by the canvas side. Distances
 * become anti-aliased coverage, which blends white over a diagonal teal gradient for the colour
 * and sets alpha from the square alone. Output is straight RGBA, so pixels outside the square keep
 * a colour but have zero alpha.
 */
#include "mark_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvel::buildgen {
namespace {

struct Point {
  double x;
  double y;
};

struct Colour {
  double r;
  double g;
  double b;
};

// The teal runs from teal-500 at the top left corner to the accent at the
// bottom right, the brand colours of the start page.
constexpr Colour kTealLight{0x14, 0xb8, 0xa6};
constexpr Colour kTealDeep{0x0f, 0x76, 0x6e};
constexpr Colour kWhite{0xff, 0xff, 0xff};

// Geometry in units of the canvas side, so every size is the same drawing.
constexpr double kCornerRadius = 0.225;
constexpr Point kRingCentre{0.5, 0.5};
constexpr double kRingRadius = 0.265;
constexpr double kRingStroke = 0.105;
constexpr std::array<Point, 6> kHeartbeat{{
    {0.15, 0.53}, {0.37, 0.53}, {0.445, 0.34}, {0.545, 0.72}, {0.615, 0.53}, {0.85, 0.53}}};
constexpr double kHeartbeatStroke = 0.06;
constexpr double kHeartbeatCasing = 0.025;  // white margin on each side of the line

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Signed distances, negative inside; all in pixels.
double rounded_square_distance(Point p, double size) {
  // At size 32 the radius is 7.2; the top-middle pixel (16.5, 0.5) gives qx -8.3, qy 6.7 and
  // distance -0.5, fully covered, while the corner pixel (0.5, 0.5) gives about 2.3, fully
  // transparent.
  const double half = size / 2;
  const double radius = kCornerRadius * size;
  const double qx = std::abs(p.x - half) - (half - radius);
  const double qy = std::abs(p.y - half) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

double ring_distance(Point p, double size) {
  const double from_centre = std::hypot(p.x - kRingCentre.x * size, p.y - kRingCentre.y * size);
  // Distance to the circle minus half the stroke is negative inside a band kRingStroke wide; at
  // size 32 it runs 6.8 to 10.16 pixels from the centre.
  return std::abs(from_centre - kRingRadius * size) - kRingStroke * size / 2;
}

double segment_distance(Point p, Point a, Point b) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  // The projection is clamped to [0, 1] so the nearest point stays between a and b; consecutive
  // heartbeat points differ, so the divisor is never zero.
  const double t = clamp01(((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby));
  return std::hypot(p.x - (a.x + t * abx), p.y - (a.y + t * aby));
}

double heartbeat_centre_distance(Point p, double size) {
  double nearest = INFINITY;
  for (std::size_t i = 0; i + 1 < kHeartbeat.size(); ++i) {
    const Point a{kHeartbeat[i].x * size, kHeartbeat[i].y * size};
    const Point b{kHeartbeat[i + 1].x * size, kHeartbeat[i + 1].y * size};
    nearest = std::min(nearest, segment_distance(p, a, b));
  }
  return nearest;
}

// Share of a pixel that a shape covers, from the distance at its centre.
double coverage(double distance) { return clamp01(0.5 - distance); }

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v / 255.0) * 255.0)); }

}  // namespace

Raster draw_mark(int size) {
  Raster raster{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double side = size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Point p{x + 0.5, y + 0.5};
      // 0 at the top left rising to about 1 at the bottom right; at size 32 the first pixel gets
      // 1/64.
      const double along = clamp01((p.x + p.y) / (2 * side));
      const Colour teal{kTealLight.r + (kTealDeep.r - kTealLight.r) * along,
                        kTealLight.g + (kTealDeep.g - kTealLight.g) * along,
                        kTealLight.b + (kTealDeep.b - kTealLight.b) * along};

      const double line = heartbeat_centre_distance(p, side);
      // Subtracting a half width from the unsigned centre-line distance gives signed distances to
      // the line's edge and to the casing's outer edge.
      const double line_core = coverage(line - kHeartbeatStroke * side / 2);
      const double line_casing = coverage(line - (kHeartbeatStroke / 2 + kHeartbeatCasing) * side);
      // The ring and the casing paint white, then the line's core takes it away again, leaving a
      // teal line with a white margin across the ring.
      const double white = std::max(coverage(ring_distance(p, side)), line_casing) * (1 - line_core);

      const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
      raster.rgba[at + 0] = to_byte(teal.r + (kWhite.r - teal.r) * white);
      raster.rgba[at + 1] = to_byte(teal.g + (kWhite.g - teal.g) * white);
      raster.rgba[at + 2] = to_byte(teal.b + (kWhite.b - teal.b) * white);
      raster.rgba[at + 3] = to_byte(255.0 * coverage(rounded_square_distance(p, side)));
    }
  }
  return raster;
}

}  // namespace orvel::buildgen
