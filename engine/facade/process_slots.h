// The process-wide slots an engine fills while it runs: the session usage the lights count into,
// the reporter of failed light operations and the lights error reports describe. A slot is
// emptied at the end only while it still holds this engine's, so an engine built after this one
// keeps its own.
#pragma once

#include <memory>

#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/light_manager.h"

namespace lumora::facade {

class ProcessSlots {
 public:
  ProcessSlots() = default;
  ~ProcessSlots() {
    EmptyErrorReports();
    EmptySessionUsage();
  }
  ProcessSlots(const ProcessSlots&) = delete;
  ProcessSlots& operator=(const ProcessSlots&) = delete;

  void FillSessionUsage(std::shared_ptr<core::ILightSessionUsage> usage);
  void EmptySessionUsage();
  // Error reports describe these lights from here on and failed light operations are reported
  // (nothing is sent until reporting runs). The lights must outlive the filled slot.
  void FillErrorReports(const core::LightManager& lights);
  void EmptyErrorReports();

 private:
  std::shared_ptr<core::ILightSessionUsage> usage_;
  std::shared_ptr<core::ILightErrorReporter> reporter_;
  bool reports_filled_ = false;
};

}  // namespace lumora::facade
