// The JSON forms of the looks records, as the stored profile and target documents hold them.
// Every member is written, absent values as null, in declaration order. Reading starts from the
// type defaults (0, false, absent), not from the records' construction defaults, so a reader can
// tell a missing member and repair or refuse it. `ColourKind`, `ExposureBasis`, `FaceSource` and
// `LightPosition` travel by name (read by name or number); the other enumerations by number.
#pragma once

#include <span>

#include "engine/base/json/json_form.h"
#include "engine/core/model/light_model_json.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/face_region.h"
#include "engine/looks/light_output.h"
#include "engine/looks/light_position.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/measured_time.h"

namespace lumora::looks {
std::span<const json::EnumName<ColourKind>> ColourKindNames();
std::span<const json::EnumName<FaceSource>> FaceSourceNames();
std::span<const json::EnumName<ExposureBasis>> ExposureBasisNames();
std::span<const json::EnumName<LightPosition>> LightPositionNames();
}  // namespace lumora::looks

namespace lumora::json {

template <>
struct JsonForm<looks::ColourKind> : EnumTextForm<looks::ColourKind, &looks::ColourKindNames> {};
template <>
struct JsonForm<looks::FaceSource> : EnumTextForm<looks::FaceSource, &looks::FaceSourceNames> {};
template <>
struct JsonForm<looks::ExposureBasis>
    : EnumTextForm<looks::ExposureBasis, &looks::ExposureBasisNames> {};
template <>
struct JsonForm<looks::LightPosition>
    : EnumTextForm<looks::LightPosition, &looks::LightPositionNames> {};

#define LUMORA_LOOKS_FORM(T)                                           \
  template <>                                                          \
  struct JsonForm<T> {                                                 \
    static void Write(JsonWriter& w, const T& v);                      \
    static T Read(const boost::json::value& v, std::string_view what); \
  }

LUMORA_LOOKS_FORM(looks::MeasuredTime);
LUMORA_LOOKS_FORM(looks::CameraControlStatus);
LUMORA_LOOKS_FORM(looks::CameraControlStatusSet);
LUMORA_LOOKS_FORM(looks::CameraCaptureIdentity);
LUMORA_LOOKS_FORM(looks::CameraSampleMetadata);
LUMORA_LOOKS_FORM(looks::RegionStatistics);
LUMORA_LOOKS_FORM(looks::LightOutput);
LUMORA_LOOKS_FORM(looks::LightResponseSample);
LUMORA_LOOKS_FORM(looks::ColourStep);
LUMORA_LOOKS_FORM(looks::LightColourScale);
LUMORA_LOOKS_FORM(looks::LightDirection);
LUMORA_LOOKS_FORM(looks::LightInfluence);
LUMORA_LOOKS_FORM(looks::LightingProfile);

#undef LUMORA_LOOKS_FORM

}  // namespace lumora::json
