/* The app's camera lent to the engine for Looks.
 *
 * Same conventions as native.h. The engine has no camera access of its own: the app registers
 * four functions with lm_camera_set_host (any may be null; a new set replaces the old one) and
 * pushes the camera list, the capture format, frames and "stopped" reports.
 *
 *   start(camera_id)           returns 1 when the camera started; it may call lm_camera_format,
 *                              lm_camera_frame or lm_camera_stopped before it returns.
 *   stop()                     tears the capture down.
 *   read(control, &value)      control 0 exposure (seconds), 1 white balance (kelvin); returns
 *                              the state (0 unknown, 1 unsupported, 2 automatic, 3 verified
 *                              manual, 4 held, 5 failed) and writes the value, or leaves it NaN.
 *   set_automatic(control, on) returns 1 when the camera took the change (0: hold the value).
 *
 * lm_camera_devices takes one "id<TAB>name" line per camera. lm_camera_frame takes BGRA pixels
 * that are read only during the call; a null pointer, a size that is not positive or rows
 * shorter than 4 × width bytes are ignored. lm_camera_preview copies the engine's latest frame
 * (BGRA, rows packed) into `buffer` when it is newer than `last_version` and `capacity` holds
 * width × height × 4 bytes, writes its size to the non-null outs and returns the version now in
 * the buffer; previews are kept only while it was called in the last second. */
#ifndef LUMORA_NATIVE_CAMERA_H
#define LUMORA_NATIVE_CAMERA_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LM_CAMERA_FUNCTIONS(X)                                                                     \
  X(void, lm_camera_set_host,                                                                      \
    (int32_t(*start)(const char* camera_id), void (*stop)(void),                                   \
     int32_t (*read)(int32_t control, double* value),                                              \
     int32_t (*set_automatic)(int32_t control, int32_t automatic)),                                \
    "CameraSetHost")                                                                               \
  X(void, lm_camera_devices, (const char* cameras), "CameraDevices")                               \
  X(void, lm_camera_format,                                                                        \
    (const char* format, int32_t rate_numerator, int32_t rate_denominator), "CameraFormat")        \
  X(void, lm_camera_stopped, (void), "CameraStopped")                                              \
  X(void, lm_camera_frame,                                                                         \
    (const uint8_t* pixels, int32_t width, int32_t height, int32_t row_bytes), "CameraFrame")      \
  X(int64_t, lm_camera_preview,                                                                    \
    (int64_t last_version, uint8_t * buffer, int32_t capacity, int32_t * width, int32_t * height), \
    "CameraPreview")

/* The face view of the Looks tab, called on the app's UI thread. lm_lighting_face (outline form)
 * and lm_lighting_face_points (point form) build the face for a view of width × height and, when
 * `capacity` floats hold them all, write its items as 14 floats each: kind (0 triangle, 1 line,
 * 2 disc, 3 adjustment point), A x y, B x y, C x y, red, green, blue, alpha (0 to 255), width,
 * index (-1 none), marked (1 or 0). They return the item count even when nothing was written
 * (0 before the Looks page published a face, or for a view size of 0). A null buffer has no
 * room. lm_lighting_face_input takes event 0 move, 1 press, 2 release, 3 exit, 4 key (the code in
 * x: 0 left, 1 right, 2 up, 3 down, 4 home) and returns bits 1 redraw, 2 hand cursor; hover and
 * selection changes reach the page, and later snapshots, without waiting. */
#define LM_FACE_FUNCTIONS(X)                                                                       \
  X(int32_t, lm_lighting_face,                                                                     \
    (uint32_t label, uint32_t accent, float* items, int32_t capacity, float width, float height),  \
    "Face")                                                                                        \
  X(int32_t, lm_lighting_face_points,                                                              \
    (uint32_t label, uint32_t accent, float* items, int32_t capacity, float width, float height),  \
    "FacePoints")                                                                                  \
  X(int32_t, lm_lighting_face_input, (int32_t event, float width, float height, float x, float y), \
    "FaceInput")

#define LM_CAMERA_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_CAMERA_FUNCTIONS(LM_CAMERA_DECLARE_FUNCTION)
LM_FACE_FUNCTIONS(LM_CAMERA_DECLARE_FUNCTION)
#undef LM_CAMERA_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_CAMERA_H */
