// The one writer of a Litra light: keeps only the newest requested power, brightness and
// temperature and sends them from one send loop over the device's paced link, in the order
// power, brightness, temperature. A slider dragged at frame rate costs one report per quantity
// per pass, never a queue of stale ones.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/kit/value_writer.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/lights/litra/litra_model.h"

namespace lumora::litra {

// What the light's and the backlight's writer share: the link they send on, the clock of its busy
// retries, the light's id in log lines, the failure callback, and a request dropped after
// disposal with one trace line. `whose` ("light", "backlight") names the writer.
template <class Values>
class LitraWriterFront : public lights::kit::PoweredValueWriterFront<Values> {
 public:
  using FailureCallback = std::function<void(std::exception_ptr)>;
  using SentFields = std::vector<core::LightStateField>;

 protected:
  // A null link is an argument error naming "link".
  LitraWriterFront(const char* whose, std::shared_ptr<ILitraLink> link, std::string light_id,
                   core::Executor executor, core::IClock& clock, FailureCallback on_failure,
                   typename lights::kit::ValueWriter<Values>::Pass pass)
      : lights::kit::PoweredValueWriterFront<Values>(
            std::move(executor), {.name = fmt::format("litra {} writer {}", whose, light_id)},
            std::move(pass)),
        link_(std::move(link)),
        clock_(clock),
        light_id_(std::move(light_id)),
        whose_(whose),
        on_failure_(std::move(on_failure)) {
    if (!link_) throw core::ArgumentNullError("link");
  }

  // The light may outlive its device entry for a moment (an effect still driving it).
  template <class Fill>
  void Enqueue(const char* what, lights::kit::CoalescingWriter::Start start, Fill fill) {
    if (!this->Request(fill, start) && this->FirstDrop()) {
      core::Trace::WriteLine(fmt::format(
          "[litra {}] {} request dropped: the {}'s writer is disposed", light_id_, what, whose_));
    }
  }

  const std::shared_ptr<ILitraLink> link_;
  core::IClock& clock_;
  const std::string light_id_;
  const char* const whose_;
  const FailureCallback on_failure_;
};

class LitraLightWriter final : public LitraWriterFront<lights::kit::WhiteValues> {
 public:
  // Starts the send loop on `executor`. The link is never disposed here; the clock must outlive
  // the writer. A null link is an argument error naming "link". `light_id` names the light in
  // log lines. The failure callback hears of every failed send other than the writer's own
  // shutdown.
  LitraLightWriter(std::shared_ptr<ILitraLink> link, LitraModel model, core::Executor executor,
                   core::IClock& clock, std::string light_id, FailureCallback on_failure = {});
  ~LitraLightWriter() override;

  // Each stores the newest value and returns at once; the loop is resident, so a request wakes
  // it whatever the start, and StartSending does nothing. After disposal began a request is
  // dropped with one trace line and sends nothing.
  void RequestOnOff(bool on, Start start = Start::kNow);
  void RequestBrightness(int percent, Start start = Start::kNow);
  void RequestTemperature(int kelvin, Start start = Start::kNow);
  void RequestOnOffAndBrightness(bool on, int percent, Start start = Start::kNow);
  void StartSending() { values_.StartSending(); }

  // Pending or in flight (HasOutstanding is always false for Colour).
  bool HasAnyOutstanding() const;
  // Sent: after each pass, the quantities it attempted, in order. ConfirmPowerWriteAsync: true
  // when the last finished power write was acknowledged with `on`. DisposeAsync must run before
  // destruction; pending values are not sent.

  static Report BuildPower(const LitraModel& model, bool on);
  // The percent (clamped to 0..100) as lumens of the model's range: 0 % is its lowest output.
  static Report BuildBrightness(const LitraModel& model, int percent);
  // The kelvin clamped to the model's range and brought to a multiple of 100.
  static Report BuildTemperature(const LitraModel& model, int kelvin);

 private:
  using Values = lights::kit::WhiteValues;

  core::Task<bool> SendPass(core::CancellationToken stop);
  // One report with busy retry.
  core::Task<lights::kit::CoalescingWriter::Answer<LitraAck>> Send(Report report,
                                                                   core::CancellationToken stop);

  const LitraModel model_;
};

}  // namespace lumora::litra
