/*
 * Paints faces into a plain BGRA frame with OpenCV. RenderFaces fills the background and calls
 * DrawFace once per camera, which projects the canonical mesh, lays down hair and head ellipses,
 * shades the triangles from back to front and then puts eyes, brows and mouth on top. The order of
 * painting does the hiding, as there is no depth buffer. RenderedLandmarks uses the same
 * projection as the drawing, so a test can compare detected points with the drawn ones.
 */
#include "testing/camera/face_render.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace lumora::testing {
namespace {

using looks::CanonicalFaceMesh;
using looks::Point3f;

// Landmark outlines of the canonical mesh's features.
constexpr std::uint16_t kEyeRight[] = {33,  7,   163, 144, 145, 153, 154, 155,
                                       133, 173, 157, 158, 159, 160, 161, 246};
// The ids in each outline follow its edge in order, because the polygon fill joins neighbours and
// closes the loop; another order would make the shape cross itself.
constexpr std::uint16_t kEyeLeft[] = {263, 249, 390, 373, 374, 380, 381, 382,
                                      362, 398, 384, 385, 386, 387, 388, 466};
constexpr std::uint16_t kBrowRight[] = {70, 63, 105, 66, 107, 55, 65, 52, 53, 46};
constexpr std::uint16_t kBrowLeft[] = {300, 293, 334, 296, 336, 285, 295, 282, 283, 276};
constexpr std::uint16_t kLips[] = {61,  146, 91,  181, 84,  17, 314, 405, 321, 375,
                                   291, 409, 270, 269, 267, 0,  37,  39,  40,  185};
constexpr std::uint16_t kMouth[] = {78,  95,  88,  178, 87,  14, 317, 402, 318, 324,
                                    308, 415, 310, 311, 312, 13, 82,  81,  80,  191};
constexpr std::uint16_t kOval[] = {10,  338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288,
                                   397, 365, 379, 378, 400, 377, 152, 148, 176, 149, 150, 136,
                                   172, 58,  132, 93,  234, 127, 162, 21,  54,  103, 67,  109};

// Coordinates are passed to OpenCV as whole sixteenths of a pixel: 10.3 becomes 165, which is
// about 10.31.
constexpr int kShift = 4;  // sub-pixel bits for the polygon fills
constexpr float kUnit = 1 << kShift;

// Rounds each landmark to the nearest sixteenth of a pixel. The result is in those units, so each
// drawing call that uses it must be given kShift. Every id must be a valid index into points.
template <std::size_t N>
std::vector<cv::Point> Outline(const looks::LandmarkList& points, const std::uint16_t (&ids)[N]) {
  std::vector<cv::Point> out;
  out.reserve(N);
  for (const auto id : ids) {
    out.emplace_back(static_cast<int>(std::lround(points[id].X * kUnit)),
                     static_cast<int>(std::lround(points[id].Y * kUnit)));
  }
  return out;
}

// Scales the colour and keeps alpha opaque; each channel stops at 255. Skin of 120, 150, 205 at
// level 0.6 gives 72, 90, 123.
cv::Scalar Shade(const std::array<std::uint8_t, 3>& colour, float level) {
  return {std::min(255.0f, colour[0] * level), std::min(255.0f, colour[1] * level),
          std::min(255.0f, colour[2] * level), 255};
}

void DrawFace(cv::Mat& frame, const FaceRenderSpec& spec, const looks::MeshCamera& camera) {
  const auto& vertices = CanonicalFaceMesh::Vertices();
  const auto points = RenderedLandmarks(camera);
  // Two sets of positions are needed: points are in the image and say where to draw, turned are
  // rotated in camera space and give the normals for the light.
  std::vector<Point3f> turned(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    turned[i] = camera.Rotate(vertices[i].X, vertices[i].Y, vertices[i].Z);
  }

  // Head and hair behind the face, so that its edge is not a cut-out.
  std::vector<cv::Point2f> oval;
  for (const auto id : kOval) oval.emplace_back(points[id].X, points[id].Y);
  const cv::RotatedRect head = cv::fitEllipse(oval);
  // Image y grows downwards, so subtracting 6% of the height lifts the hair above the head, and
  // 12% more size lets it show around the edge.
  const cv::RotatedRect hair(head.center - cv::Point2f(0, head.size.height * 0.06f),
                             head.size * 1.12f, head.angle);
  cv::ellipse(frame, hair, cv::Scalar(30, 35, 45, 255), cv::FILLED, cv::LINE_AA);
  // One flat shade, without the light's direction, as a base under the triangles.
  cv::ellipse(frame, head, Shade(spec.Skin, spec.Ambient + 0.25f), cv::FILLED, cv::LINE_AA);

  // Farthest triangles first.
  const auto& triangles = CanonicalFaceMesh::Triangles();
  std::vector<std::size_t> order(triangles.size());
  std::iota(order.begin(), order.end(), 0);
  const auto depth = [&](std::size_t t) {
    const auto& tri = triangles[t];
    // The sum orders triangles just as the mean would, so there is no need to divide by three.
    return points[tri[0]].Z + points[tri[1]].Z + points[tri[2]].Z;
  };
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return depth(a) > depth(b); });
  const float lx = spec.Light[0], ly = spec.Light[1], lz = spec.Light[2];
  const float light_length = std::sqrt(lx * lx + ly * ly + lz * lz);
  for (const std::size_t t : order) {
    const auto& tri = triangles[t];
    const Point3f& a = turned[tri[0]];
    const Point3f& b = turned[tri[1]];
    const Point3f& c = turned[tri[2]];
    const float ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
    const float vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
    // The cross product of two edges gives the triangle's normal.
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A triangle without area has no normal, and dividing by its length would fail.
    if (length <= 0) continue;
    // Turns the normal towards the camera (z is positive that way), so shading does not depend on
    // the order of a triangle's corners.
    if (nz < 0) {
      nx = -nx;
      ny = -ny;
      nz = -nz;
    }
    // The cosine between normal and light, from 0 to 1. Surfaces turned away get 0 and keep only
    // the ambient part. Both lengths are divided out, so the size of the Light vector has no
    // effect.
    const float lambert = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / (length * light_length));
    const cv::Point corners[3] = {{static_cast<int>(std::lround(points[tri[0]].X * kUnit)),
                                   static_cast<int>(std::lround(points[tri[0]].Y * kUnit))},
                                  {static_cast<int>(std::lround(points[tri[1]].X * kUnit)),
                                   static_cast<int>(std::lround(points[tri[1]].Y * kUnit))},
                                  {static_cast<int>(std::lround(points[tri[2]].X * kUnit)),
                                   static_cast<int>(std::lround(points[tri[2]].Y * kUnit))}};
    // The level runs from Ambient to 1: with 0.35 and a cosine of 0.5 it is 0.35 + 0.65 × 0.5 =
    // 0.675.
    cv::fillConvexPoly(frame, corners, 3,
                       Shade(spec.Skin, spec.Ambient + (1 - spec.Ambient) * lambert), cv::LINE_AA,
                       kShift);
  }

  // Features over the skin.
  const cv::Scalar white(225, 225, 230, 255);
  const cv::Scalar dark(35, 30, 30, 255);
  const cv::Scalar lips(95, 85, 160, 255);
  for (const auto& eye : {Outline(points, kEyeRight), Outline(points, kEyeLeft)}) {
    cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{eye}, white, cv::LINE_AA, kShift);
    cv::Point2f centre(0, 0);
    int left = eye.front().x, right = eye.front().x;
    for (const auto& p : eye) {
      centre += cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
    // The mean of the outline points, still in sixteenths of a pixel.
    centre /= static_cast<float>(eye.size());
    // The radius is in sixteenths too: an eye 30 pixels wide spans 480 units, giving 105, or about
    // 6.6 pixels.
    const int radius = static_cast<int>((right - left) * 0.22f);
    cv::circle(frame, cv::Point(static_cast<int>(centre.x), static_cast<int>(centre.y)), radius,
               dark, cv::FILLED, cv::LINE_AA, kShift);
  }
  for (const auto& brow : {Outline(points, kBrowRight), Outline(points, kBrowLeft)}) {
    cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{brow}, dark, cv::LINE_AA, kShift);
  }
  cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{Outline(points, kLips)}, lips,
               cv::LINE_AA, kShift);
  // Must come after the lips, or their fill would cover it.
  cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{Outline(points, kMouth)}, dark,
               cv::LINE_AA, kShift);
}

}  // namespace

looks::MeshCamera FaceCameraFor(std::int32_t width, std::int32_t height, float yaw, float pitch) {
  float low = 0, high = 0;
  for (const auto& v : CanonicalFaceMesh::Vertices()) {
    low = std::min(low, v.X);
    high = std::max(high, v.X);
  }
  constexpr float kDistance = 60;
  // The face's width is set from the frame's height: 480 gives 144 pixels. Multiplying by the
  // distance and dividing by the mesh's X span gives the scale at which the span covers that width
  // at distance 60.
  const float face_width = 0.3f * static_cast<float>(height);
  return looks::MeshCamera{yaw,
                           pitch,
                           kDistance,
                           face_width * kDistance / (high - low),
                           static_cast<float>(width) / 2,
                           static_cast<float>(height) / 2};
}

looks::LandmarkList RenderedLandmarks(const looks::MeshCamera& camera) {
  return CanonicalFaceMesh::Project(camera);
}

std::vector<std::uint8_t> RenderFaces(const FaceRenderSpec& spec) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.Width) * spec.Height * 4);
  // The matrix wraps the vector's memory without copying, so all drawing lands directly in the
  // pixels returned.
  cv::Mat frame(spec.Height, spec.Width, CV_8UC4, pixels.data());
  frame.setTo(cv::Scalar(spec.Background[0], spec.Background[1], spec.Background[2], 255));
  // Faces are drawn in list order, so a later one covers an earlier one where they overlap.
  for (const auto& camera : spec.Faces) DrawFace(frame, spec, camera);
  return pixels;
}

}  // namespace lumora::testing
