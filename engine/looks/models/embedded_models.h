// The face models carried inside the engine, looked up by file name.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumora::looks {

class ModelNotEmbeddedError : public std::runtime_error {
 public:
  explicit ModelNotEmbeddedError(std::string name)
      : std::runtime_error("The model is not embedded in this build."), name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The bytes of an embedded model; ModelNotEmbeddedError for any other name.
std::span<const std::uint8_t> EmbeddedModel(std::string_view name);

}  // namespace lumora::looks
