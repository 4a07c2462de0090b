// Recording doubles of the services that the light model calls but other subsystems provide:
// the session usage collector and the error reporter. Install them in their slots for a test
// and reset the slots afterwards.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"

namespace lumora::testing {

class RecordingSessionUsage final : public core::ILightSessionUsage {
 public:
  struct Use {
    std::string light_id;
    core::LightControl control;
    friend bool operator==(const Use&, const Use&) = default;
  };

  // A timed use as it went: begun, started, ended and whether it was counted.
  struct Timed {
    std::string light_id;
    core::LightControl control;
    bool started = false;
    std::optional<bool> counted{};  // none until it ended
    friend bool operator==(const Timed&, const Timed&) = default;
  };

  void Record(const core::ILight& light, core::LightControl use) override;
  std::shared_ptr<TimedUse> Begin(const core::ILight& light, core::LightControl use) override;
  void End(std::shared_ptr<TimedUse> use, bool counted) override;
  std::vector<Use> Uses() const;
  std::vector<Timed> TimedUses() const;

 private:
  class Handle;
  mutable std::mutex mu_;
  std::vector<Use> uses_;
  std::vector<Timed> timed_;
};

class RecordingErrorReporter final : public core::ILightErrorReporter {
 public:
  struct Report {
    std::string what;                     // the error's message
    std::optional<std::string> light_id;  // none when no light was given
    std::string operation;
  };

  void CaptureLightException(std::exception_ptr error, const core::ILight* light,
                             std::string_view operation) override;
  std::vector<Report> Reports() const;

 private:
  mutable std::mutex mu_;
  std::vector<Report> reports_;
};

}  // namespace lumora::testing
