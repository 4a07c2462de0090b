#include "testing/trace_recorder.h"

#include <mutex>

#include "engine/core/log/trace.h"

namespace lumora::testing {

class TraceRecorder::Listener final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mu_);
    partial_ += text;
  }
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mu_);
    partial_ += text;
    lines_.push_back(std::move(partial_));
    partial_.clear();
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::string partial_;
  std::vector<std::string> lines_;
};

TraceRecorder::TraceRecorder() : listener_(std::make_shared<Listener>()) {
  core::Trace::AddListener(listener_);
}

TraceRecorder::~TraceRecorder() { core::Trace::RemoveListener(listener_); }

std::vector<std::string> TraceRecorder::Lines() const { return listener_->Lines(); }

std::vector<std::string> TraceRecorder::Matching(const std::string& part) const {
  std::vector<std::string> out;
  for (auto& line : listener_->Lines()) {
    if (line.find(part) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace lumora::testing
