/*
 * Records usage and error reports so that a test can read them back as plain values. A timed use
 * is appended to a list when it begins, and its handle carries the position that lets a later
 * start and end mark the same entry. Each recorder guards its lists with its own mutex and hands
 * out copies.
 */
#include "testing/light_service_doubles.h"

#include <stdexcept>

namespace lumora::testing {

void RecordingSessionUsage::Record(const core::ILight& light, core::LightControl use) {
  std::lock_guard lock(mu_);
  uses_.push_back({light.Id(), use});
}

// Holds a position and not a pointer, because a later Begin can grow the vector and move its
// entries. The recorder must still exist when Start runs.
class RecordingSessionUsage::Handle final : public core::ILightSessionUsage::TimedUse {
 public:
  Handle(RecordingSessionUsage& owner, std::size_t index) : owner_(owner), index_(index) {}
  void Start() override {
    std::lock_guard lock(owner_.mu_);
    owner_.timed_[index_].started = true;
  }
  std::size_t Index() const { return index_; }

 private:
  RecordingSessionUsage& owner_;
  const std::size_t index_;
};

std::shared_ptr<core::ILightSessionUsage::TimedUse> RecordingSessionUsage::Begin(
    const core::ILight& light, core::LightControl use) {
  std::lock_guard lock(mu_);
  timed_.push_back({light.Id(), use});
  return std::make_shared<Handle>(*this, timed_.size() - 1);
}

void RecordingSessionUsage::End(std::shared_ptr<TimedUse> use, bool counted) {
  auto* handle = dynamic_cast<Handle*>(use.get());
  // A null use or another implementation's handle gives null here and changes nothing.
  if (handle == nullptr) return;
  std::lock_guard lock(mu_);
  timed_[handle->Index()].counted = counted;
}

std::vector<RecordingSessionUsage::Timed> RecordingSessionUsage::TimedUses() const {
  std::lock_guard lock(mu_);
  return timed_;
}

std::vector<RecordingSessionUsage::Use> RecordingSessionUsage::Uses() const {
  std::lock_guard lock(mu_);
  return uses_;
}

void RecordingErrorReporter::CaptureLightException(std::exception_ptr error,
                                                   const core::ILight* light,
                                                   std::string_view operation) {
  Report report;
  try {
    // Rethrowing gets the message out of the exception_ptr; a null one leaves it empty.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    report.what = e.what();
  } catch (...) {
    report.what = "(not a std::exception)";
  }
  if (light != nullptr) report.light_id = light->Id();
  report.operation = operation;
  std::lock_guard lock(mu_);
  reports_.push_back(std::move(report));
}

std::vector<RecordingErrorReporter::Report> RecordingErrorReporter::Reports() const {
  std::lock_guard lock(mu_);
  return reports_;
}

}  // namespace lumora::testing
