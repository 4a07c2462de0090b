#include "testing/camera/fake_inference_session.h"

#include <stdexcept>

namespace lumora::testing {

std::vector<std::vector<float>> FakeInferenceSession::Run(
    std::span<const looks::NamedTensor> inputs, std::span<const std::string> output_names) {
  std::lock_guard lock(script_->mu);
  Call call;
  for (const auto& in : inputs) {
    call.InputNames.push_back(in.Name);
    call.Shapes.push_back(in.Shape);
    call.Inputs.emplace_back(in.Data.begin(), in.Data.end());
  }
  call.OutputNames.assign(output_names.begin(), output_names.end());
  script_->calls.push_back(std::move(call));
  if (script_->failure) throw std::runtime_error(*script_->failure);
  return script_->outputs;
}

}  // namespace lumora::testing
