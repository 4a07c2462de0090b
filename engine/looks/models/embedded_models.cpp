/*
 * Maps two exact file names to the byte ranges linked into the binary. The returned spans point
 * straight at that static data, so nothing is copied and the caller has nothing to free.
 */
#include "engine/looks/models/embedded_models.h"

#include <stdexcept>
#include <string>

// Defined by the generated embedded_model_data.cpp; hidden so the engine library exports none.
#define LUMORA_HIDDEN __attribute__((visibility("hidden")))
extern "C" {
// Each end symbol sits one past the last byte, so end minus begin is the model's size.
LUMORA_HIDDEN extern const std::uint8_t lumora_model_yunet_begin[];
LUMORA_HIDDEN extern const std::uint8_t lumora_model_yunet_end[];
LUMORA_HIDDEN extern const std::uint8_t lumora_model_landmark_begin[];
LUMORA_HIDDEN extern const std::uint8_t lumora_model_landmark_end[];
}

namespace lumora::looks {

std::span<const std::uint8_t> EmbeddedModel(std::string_view name) {
  if (name == "face_detection_yunet.onnx") {
    return {lumora_model_yunet_begin, lumora_model_yunet_end};
  }
  if (name == "facelandmark.onnx") {
    return {lumora_model_landmark_begin, lumora_model_landmark_end};
  }
  throw ModelNotEmbeddedError(std::string(name));
}

}  // namespace lumora::looks
