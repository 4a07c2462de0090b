// Writes frames on one Razer link and waits for the light's acknowledgements. Bytes read but not
// yet cut into frames stay in the client's receive buffer, which belongs to this connection
// only. One operation at a time: the link's owner serialises every call, so no lock is taken.
// The client does not own the link.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/razer/razer_errors.h"
#include "engine/lights/razer/razer_light_connection.h"
#include "engine/lights/razer/razer_protocol.h"

namespace lumora::razer {

class RazerKeyLightClient {
 public:
  static constexpr core::Duration kReplyTimeout = std::chrono::seconds(2);
  static constexpr std::size_t kReadChunk = 256;
  static constexpr int kMaxMacReplies = 8;

  RazerKeyLightClient(IRazerLightConnection& link, core::IClock& clock)
      : link_(link), clock_(clock) {}

  // The opening exchange over `link`, then the MAC query when `read_mac`; the link is disposed
  // after it, and a failed exchange passes on.
  static core::Task<std::optional<std::string>> ProbeAsync(
      std::shared_ptr<IRazerLightConnection> link, core::IClock& clock, bool read_mac,
      core::CancellationToken token);

  // The opening exchange: the keep-alive, then the registration, each acknowledged.
  core::Task<void> ConnectAsync(core::CancellationToken token);
  core::Task<std::optional<std::string>> GetMacAddressAsync(core::CancellationToken token);
  // The next reply after the frame, whatever it says.
  core::Task<Bytes> SendAndAwaitAckAsync(std::span<const std::uint8_t> frame,
                                         core::CancellationToken token);
  // A closed stream is a RazerIoError, silence past 2 s a RazerTimeoutError.
  core::Task<Bytes> ReadReplyAsync(core::CancellationToken token);
  std::optional<Bytes> TryDequeueFrame();

 private:
  IRazerLightConnection& link_;
  core::IClock& clock_;
  Bytes buffer_;
  std::size_t head_ = 0;  // bytes before it are consumed
};

}  // namespace lumora::razer
