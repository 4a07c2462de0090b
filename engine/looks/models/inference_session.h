// A neural network we run: named float tensors in, named float arrays out. The face models talk
// only to this, so tests can hand them canned outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumora::looks {

struct NamedTensor {
  std::string Name;
  std::vector<int> Shape;
  std::span<const float> Data;  // borrowed for the call
};

class IInferenceSession {
 public:
  virtual ~IInferenceSession() = default;
  // One array per requested output, in the requested order. Not for concurrent calls.
  virtual std::vector<std::vector<float>> Run(std::span<const NamedTensor> inputs,
                                              std::span<const std::string> output_names) = 0;
};

// An OpenCV DNN network read from ONNX bytes, on the OpenCV backend and the CPU. The first call
// turns OpenCV's own thread pool off, so forwards run on the caller's thread alone.
std::unique_ptr<IInferenceSession> OpenOnnxSession(std::span<const std::uint8_t> model);

}  // namespace lumora::looks
