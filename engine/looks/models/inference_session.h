// A neural network we run: named float tensors in, named float arrays out. The face models talk
// only to this, so tests can hand them canned outputs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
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
  // The same run into the caller's buffers, one per requested output: each output is copied in,
  // cut to its buffer, and its whole length goes into `lengths` (0 for an output not given). A
  // session may do this without allocating; this one goes through Run.
  virtual void RunInto(std::span<const NamedTensor> inputs,
                       std::span<const std::string> output_names,
                       std::span<const std::span<float>> outputs, std::span<std::size_t> lengths) {
    CheckBuffers(output_names, outputs, lengths);
    const auto results = Run(inputs, output_names);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      lengths[i] = i < results.size() ? results[i].size() : 0;
      if (i < results.size()) {
        std::copy_n(results[i].begin(), std::min(results[i].size(), outputs[i].size()),
                    outputs[i].begin());
      }
    }
  }

 protected:
  static void CheckBuffers(std::span<const std::string> output_names,
                           std::span<const std::span<float>> outputs,
                           std::span<std::size_t> lengths) {
    if (outputs.size() != output_names.size() || lengths.size() != output_names.size()) {
      throw std::invalid_argument("Every output needs one buffer and one length");
    }
  }
};

// An OpenCV DNN network read from ONNX bytes, on the OpenCV backend and the CPU. The first call
// turns OpenCV's own thread pool off, so forwards run on the caller's thread alone.
std::unique_ptr<IInferenceSession> OpenOnnxSession(std::span<const std::uint8_t> model);

}  // namespace lumora::looks
