/*
 * Runs ONNX networks through OpenCV DNN behind the session interface. Both ways of running go
 * through Forward, which checks the inputs, wraps them in matrix headers and fills the output
 * list; the results are then flattened and copied out. Headers, names, outputs and the scratch
 * matrix are shared state that each run overwrites, so one session must not be used from two
 * threads at once.
 */
#include <algorithm>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <stdexcept>

#include "engine/looks/models/inference_session.h"

namespace lumora::looks {
namespace {

// The thread count is a process-wide OpenCV setting, so the flag is shared by all sessions.
std::once_flag g_threads_once;

// Keeps its input headers, output names and output list from one run to the next, so a run
// with the same buffers and names allocates nothing here (the network's layers still may).
class OpenCvSession final : public IInferenceSession {
 public:
  explicit OpenCvSession(cv::dnn::Net net) : net_(std::move(net)) {}

  std::vector<std::vector<float>> Run(std::span<const NamedTensor> inputs,
                                      std::span<const std::string> output_names) override {
    Forward(inputs, output_names);
    std::vector<std::vector<float>> result;
    result.reserve(outs_.size());
    for (const cv::Mat& m : outs_) {
      const cv::Mat& flat = Flat(m);
      const auto* p = flat.ptr<float>();
      // Copied at once, because the next Flat call may reuse the scratch matrix and the next
      // forward the outputs.
      result.emplace_back(p, p + flat.total());
    }
    return result;
  }

  void RunInto(std::span<const NamedTensor> inputs, std::span<const std::string> output_names,
               std::span<const std::span<float>> outputs, std::span<std::size_t> lengths) override {
    CheckBuffers(output_names, outputs, lengths);
    Forward(inputs, output_names);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (i >= outs_.size()) {
        lengths[i] = 0;
        continue;
      }
      const cv::Mat& flat = Flat(outs_[i]);
      lengths[i] = flat.total();
      std::copy_n(flat.ptr<float>(), std::min(flat.total(), outputs[i].size()), outputs[i].begin());
    }
  }

 private:
  void Forward(std::span<const NamedTensor> inputs, std::span<const std::string> output_names) {
    // The list only grows. With fewer inputs than before, the extra headers stay behind unused.
    if (inputs_.size() < inputs.size()) inputs_.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const NamedTensor& in = inputs[i];
      std::size_t count = 1;
      for (int d : in.Shape) {
        // Checked before the cast, since a negative dimension would turn into a huge unsigned
        // count.
        if (d <= 0) throw std::invalid_argument("Tensor " + in.Name + " has an empty dimension");
        count *= static_cast<std::size_t>(d);
      }
      // The header below takes the shape on trust, so a short buffer would be read past its end. A
      // shape of 1, 192, 192, 3 needs exactly 110592 floats.
      if (count != in.Data.size()) {
        throw std::invalid_argument("Tensor " + in.Name + " does not match its shape");
      }
      // A header over the caller's floats, made again only when the buffer or shape changed;
      // setInput copies the floats into the network.
      cv::Mat& blob = inputs_[i];
      if (!Wraps(blob, in)) {
        // cv::Mat takes only a non-const pointer; the floats are read through it and not changed.
        blob = cv::Mat(static_cast<int>(in.Shape.size()), in.Shape.data(), CV_32F,
                       const_cast<float*>(in.Data.data()));
      }
      // Needed even when the header is reused, because the same buffer may hold new floats.
      net_.setInput(blob, in.Name);
    }
    // Comparing first avoids building the strings again when the same outputs are asked for.
    if (!std::equal(names_.begin(), names_.end(), output_names.begin(), output_names.end())) {
      names_.assign(output_names.begin(), output_names.end());
    }
    net_.forward(outs_, names_);
  }

  // Compares address and shape, not contents. The type needs no check, as Forward creates these
  // headers with CV_32F alone.
  static bool Wraps(const cv::Mat& blob, const NamedTensor& in) {
    if (blob.data != reinterpret_cast<const uchar*>(in.Data.data()) ||
        blob.dims != static_cast<int>(in.Shape.size())) {
      return false;
    }
    for (int d = 0; d < blob.dims; ++d) {
      if (blob.size[d] != in.Shape[static_cast<std::size_t>(d)]) return false;
    }
    return true;
  }

  // The output as continuous floats: itself when it already is, else a converted copy.
  const cv::Mat& Flat(const cv::Mat& m) {
    if (m.isContinuous() && m.type() == CV_32F) return m;
    // The assignment shares the data of m without copying. A conversion to float then gets a
    // buffer of its own, so the network's output is not altered. The returned reference holds only
    // until the next call.
    scratch_ = m.isContinuous() ? m : m.clone();
    if (scratch_.type() != CV_32F) scratch_.convertTo(scratch_, CV_32F);
    return scratch_;
  }

  cv::dnn::Net net_;
  std::vector<cv::Mat> inputs_;
  std::vector<cv::String> names_;
  std::vector<cv::Mat> outs_;
  cv::Mat scratch_;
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
