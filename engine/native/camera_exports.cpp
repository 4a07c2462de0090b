// The camera family's exports: the app's camera functions, list, format, frames and reports go
// to the Looks host's camera host; the preview comes from its camera service. The first call
// builds the engine and with it the host. No failure crosses the boundary.
#include <string>

#include "engine/native/capi/camera_bridge.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_camera.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;

// Null is read as "", so the list and format setters below receive an empty string for a missing
// argument.
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// Looked up afresh on each call instead of being cached, so whichever export the app calls first
// can build the engine.
lumora::looks::LightingHost& Lighting() { return NativeEngine::Process().Facade().Lighting(); }
lumora::looks::CallbackCameraHost& Host() { return *Lighting().CameraHost(); }

}  // namespace

extern "C" {

LM_API void lm_camera_set_host(int32_t (*start)(const char* camera_id), void (*stop)(void),
                               int32_t (*read)(int32_t control, double* value),
                               int32_t (*set_automatic)(int32_t control, int32_t automatic)) {
  Guard::Run(guard_name::lm_camera_set_host, [&] {
    // Filled by position: start, stop, read, set_automatic must stay in the order of the host's
    // struct.
    Host().Register({start, stop, read, set_automatic});
  });
}

LM_API void lm_camera_devices(const char* cameras) {
  // The device list goes to the lighting host itself, not to the camera host that takes the format
  // and the frames.
  Guard::Run(guard_name::lm_camera_devices, [&] { Lighting().SetCameraDevices(Text(cameras)); });
}

LM_API void lm_camera_format(const char* format, int32_t rate_numerator, int32_t rate_denominator) {
  Guard::Run(guard_name::lm_camera_format,
             [&] { Host().SetFormat(Text(format), rate_numerator, rate_denominator); });
}

LM_API void lm_camera_stopped(void) {
  Guard::Run(guard_name::lm_camera_stopped, [] { Host().Stopped(); });
}

LM_API void lm_camera_frame(const uint8_t* pixels, int32_t width, int32_t height,
                            int32_t row_bytes) {
  Guard::Run(guard_name::lm_camera_frame, [&] {
    const auto frame = lumora::looks::NativeCameraFrame::OverBgra(pixels, width, height, row_bytes);
    // When OverBgra yields no frame for these arguments, nothing is pushed and the app is not
    // told, as the export returns void.
    if (frame) Host().Push(*frame);
  });
}

LM_API int64_t lm_camera_preview(int64_t last_version, uint8_t* buffer, int32_t capacity,
                                 int32_t* width, int32_t* height) {
  // The fallback is the caller's own version, so a failure looks like no new picture: a caller
  // that passes 7 gets 7 back and can keep the preview it has.
  return Guard::Value<int64_t>(
      guard_name::lm_camera_preview,
      [&] {
        return Lighting().Cameras()->CopyPreview(last_version, buffer, capacity, width, height);
      },
      last_version);
}

}  // extern "C"

namespace {

// Drawing and input both go through the process-wide face bridge rather than the lighting host
// above, so the input export reaches the same interaction that the two drawing exports write from.
lumora::looks::FaceInteraction& Face() { return lumora::capi::FaceBridge::Process().Interaction(); }

}  // namespace

extern "C" {

// Differs from lm_lighting_face_points only in the false passed to WriteFace. A failure returns 0,
// the same as nothing written, so the app should read no items then.
LM_API int32_t lm_lighting_face(uint32_t label, uint32_t accent, float* items, int32_t capacity,
                                float width, float height) {
  return Guard::Value<int32_t>(
      guard_name::lm_lighting_face,
      [&] { return Face().WriteFace(label, accent, false, items, capacity, width, height); }, 0);
}

LM_API int32_t lm_lighting_face_points(uint32_t label, uint32_t accent, float* items,
                                       int32_t capacity, float width, float height) {
  return Guard::Value<int32_t>(
      guard_name::lm_lighting_face_points,
      [&] { return Face().WriteFace(label, accent, true, items, capacity, width, height); }, 0);
}

// The view size comes with every event, next to the position, so the app need not announce a
// resize separately. A failure returns 0.
LM_API int32_t lm_lighting_face_input(int32_t event, float width, float height, float x, float y) {
  return Guard::Value<int32_t>(
      guard_name::lm_lighting_face_input, [&] { return Face().Handle(event, width, height, x, y); },
      0);
}

}  // extern "C"
