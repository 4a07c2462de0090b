// The one writer of an Elgato light: keeps only the newest requested power, brightness and
// temperature and sends them together from one send loop, so a slider dragged at frame rate
// costs one request per completed send, never a queue of stale ones.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/i_elgato_light_client.h"
#include "engine/lights/kit/value_writer.h"

namespace lumora::elgato {

// The quantities of an Elgato light; the same numbers key the read-back gate.
enum ElgatoQuantity : int { kPower = 0, kBrightness = 1, kTemperature = 2 };

class ElgatoLightWriter
    : public lights::kit::PoweredValueWriterFront<lights::kit::WhiteValues, int> {
 public:
  using FailureCallback = std::function<void(std::exception_ptr)>;

  // The send loop runs on a strand of the executor of its own, started by the first request
  // after an idle spell, so a write from an engine thread goes out on that thread. A null client
  // is an argument error naming "client"; the client is never disposed here. The failure
  // callback hears of every failed send other than the writer's own shutdown. The owner
  // disposes the writer before the last reference goes: the loop runs on it until then.
  static std::shared_ptr<ElgatoLightWriter> Create(std::shared_ptr<IElgatoLightClient> client,
                                                   core::Executor executor,
                                                   FailureCallback on_failure = {});
  ~ElgatoLightWriter() override;

  // When an idle loop starts: at once, so the send may begin on the calling thread and the
  // caller must hold no lock; or at the caller's StartSending(), once it released its locks.
  void RequestOnOff(bool on, Start start = Start::kNow);
  void RequestBrightness(int brightness, Start start = Start::kNow);
  void RequestTemperature(int kelvin, Start start = Start::kNow);
  void RequestOnOffAndBrightness(bool on, int brightness, Start start = Start::kNow);
  // Starts the loop for what was requested, unless it runs already.
  void StartSending() { values_.StartSending(); }

  // Whether that quantity is pending or in flight; false for a number other than 0, 1, 2.
  bool HasOutstanding(int quantity) const;
  using PoweredValueWriterFront::HasOutstanding;
  // True when the last power write reached the device and carried `on`; waits for a power
  // write still pending or in flight. False once the writer is stopping. Decided once awaited.
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token = {});
  // Sent: after each batch, the quantities it attempted, in order. Disposal: pending values
  // are not sent, and later requests are stored but never sent.

 private:
  using Values = lights::kit::WhiteValues;

  ElgatoLightWriter(std::shared_ptr<IElgatoLightClient> client, core::Executor executor,
                    FailureCallback on_failure);
  core::Task<bool> SendPass(core::CancellationToken stop);

  std::shared_ptr<IElgatoLightClient> client_;
  FailureCallback on_failure_;
};

}  // namespace lumora::elgato
