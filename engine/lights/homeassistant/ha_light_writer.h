// The one writer of a Home Assistant light: keeps only the newest requested power, brightness and
// tone, and sends them as one `light` service call at a time over the connection's current
// session, so values asked for meanwhile merge into the next call.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/core/links/readback_gate.h"
#include "engine/lights/homeassistant/ha_light_spec.h"
#include "engine/lights/homeassistant/i_ha_session.h"
#include "engine/lights/kit/value_writer.h"

namespace lumora::homeassistant {

// The white is in kelvin.
using HaValues = lights::kit::ToneValues<int, HaRgb>;

class HaLightWriter final : public lights::kit::ValueWriterFront<HaValues> {
 public:
  using SessionProvider = std::function<std::shared_ptr<IHaSession>()>;
  using FailureCallback = std::function<void(std::exception_ptr)>;

  // Starts the send loop on the executor.
  HaLightWriter(SessionProvider sessions, HaLightSpec spec, FailureCallback on_failure,
                core::Executor executor);
  ~HaLightWriter() override;

  void Request(std::optional<bool> power, std::optional<double> brightness,
               std::optional<int> kelvin, std::optional<HaRgb> colour);
  // Forgets the pending brightness, kelvin and colour.
  void DropValues();
  // Completes once nothing is pending or in flight.
  core::Completion<> WaitForIdleAsync() const;
  static HaLightCall Build(const HaLightSpec& spec, std::optional<bool> power,
                           std::optional<double> brightness, std::optional<int> kelvin,
                           std::optional<HaRgb> colour);

  core::Event<>& WriteFailed() { return write_failed_; }

 private:
  using Batch = HaValues;
  core::Task<bool> SendPass(core::CancellationToken stop);
  void ReportFailure(std::exception_ptr failure);

  SessionProvider sessions_;
  const HaLightSpec spec_;
  FailureCallback on_failure_;
  core::Event<> write_failed_;
};

}  // namespace lumora::homeassistant
