/*
 * Fills process-wide slots with this engine's objects and remembers them, so that emptying can
 * compare before it resets.
 */
#include "engine/facade/process_slots.h"

#include <utility>

#include "engine/telemetry/sentry_integration.h"

namespace lumora::facade {

void ProcessSlots::FillSessionUsage(std::shared_ptr<core::ILightSessionUsage> usage) {
  usage_ = std::move(usage);
  core::ILightSessionUsage::Slot().Set(usage_);
}

void ProcessSlots::EmptySessionUsage() {
  if (usage_ && core::ILightSessionUsage::Slot().Current() == usage_) {
    core::ILightSessionUsage::Slot().Reset();
  }
  usage_.reset();
}

void ProcessSlots::FillErrorReports(const core::LightManager& lights) {
  telemetry::SentryIntegration::SetLights(&lights);
  reporter_ = telemetry::SentryIntegration::LightErrorReporter();
  core::ILightErrorReporter::Slot().Set(reporter_);
  reports_filled_ = true;
}

void ProcessSlots::EmptyErrorReports() {
  // Without this flag an instance that never filled the slot would still clear the lights another
  // engine had set.
  if (!reports_filled_) return;
  reports_filled_ = false;
  // A later engine may have put its own reporter here; that one stays.
  if (core::ILightErrorReporter::Slot().Current() == reporter_) {
    core::ILightErrorReporter::Slot().Reset();
  }
  reporter_.reset();
  telemetry::SentryIntegration::SetLights(nullptr);
}

}  // namespace lumora::facade
