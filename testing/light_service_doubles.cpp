#include "testing/light_service_doubles.h"

#include <stdexcept>

namespace lumora::testing {

void RecordingSessionUsage::Record(const core::ILight& light, core::LightControl use) {
  std::lock_guard lock(mu_);
  uses_.push_back({light.Id(), use});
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
