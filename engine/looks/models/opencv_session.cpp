#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <stdexcept>

#include "engine/looks/models/inference_session.h"

namespace lumora::looks {
namespace {

std::once_flag g_threads_once;

class OpenCvSession final : public IInferenceSession {
 public:
  explicit OpenCvSession(cv::dnn::Net net) : net_(std::move(net)) {}

  std::vector<std::vector<float>> Run(std::span<const NamedTensor> inputs,
                                      std::span<const std::string> output_names) override {
    for (const auto& in : inputs) {
      std::size_t count = 1;
      for (int d : in.Shape) {
        if (d <= 0) throw std::invalid_argument("Tensor " + in.Name + " has an empty dimension");
        count *= static_cast<std::size_t>(d);
      }
      if (count != in.Data.size()) {
        throw std::invalid_argument("Tensor " + in.Name + " does not match its shape");
      }
      // Wraps the caller's floats without copying; setInput keeps only a reference until
      // forward, which runs before this call returns.
      const cv::Mat blob(static_cast<int>(in.Shape.size()), in.Shape.data(), CV_32F,
                         const_cast<float*>(in.Data.data()));
      net_.setInput(blob, in.Name);
    }
    std::vector<cv::String> names(output_names.begin(), output_names.end());
    std::vector<cv::Mat> outs;
    net_.forward(outs, names);
    std::vector<std::vector<float>> result;
    result.reserve(outs.size());
    for (const cv::Mat& m : outs) {
      cv::Mat flat = m.isContinuous() ? m : m.clone();
      if (flat.type() != CV_32F) flat.convertTo(flat, CV_32F);
      const auto* p = flat.ptr<float>();
      result.emplace_back(p, p + flat.total());
    }
    return result;
  }

 private:
  cv::dnn::Net net_;
};

}  // namespace

std::unique_ptr<IInferenceSession> OpenOnnxSession(std::span<const std::uint8_t> model) {
  std::call_once(g_threads_once, [] { cv::setNumThreads(1); });
  cv::dnn::Net net =
      cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model.data()), model.size());
  if (net.empty()) throw std::runtime_error("The model could not be read");
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return std::make_unique<OpenCvSession>(std::move(net));
}

}  // namespace lumora::looks
