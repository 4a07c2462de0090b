// An inference session with canned outputs: records every input it was given and can fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/looks/models/inference_session.h"

namespace lumora::testing {

class FakeInferenceSession final : public looks::IInferenceSession {
 public:
  struct Call {
    std::vector<std::string> InputNames;
    std::vector<std::vector<int>> Shapes;
    std::vector<std::vector<float>> Inputs;
    std::vector<std::string> OutputNames;
  };
  // Shared so a test keeps its view after the session moved into a model.
  struct Script {
    std::mutex mu;
    std::vector<std::vector<float>> outputs;
    std::optional<std::string> failure;  // thrown as std::runtime_error when set
    std::vector<Call> calls;
  };

  explicit FakeInferenceSession(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  std::vector<std::vector<float>> Run(std::span<const looks::NamedTensor> inputs,
                                      std::span<const std::string> output_names) override;

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace lumora::testing
