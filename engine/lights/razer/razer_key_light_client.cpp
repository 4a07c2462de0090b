#include "engine/lights/razer/razer_key_light_client.h"

#include <array>

namespace lumora::razer {

std::optional<Bytes> RazerKeyLightClient::TryDequeueFrame() {
  std::optional<Bytes> frame;
  for (;;) {
    while (head_ < buffer_.size() && buffer_[head_] != RazerProtocol::kStart) ++head_;
    const std::size_t buffered = buffer_.size() - head_;
    if (buffered < 4) break;
    const std::size_t length = (std::size_t{buffer_[head_ + 2]} << 8) | buffer_[head_ + 3];
    if (length < RazerProtocol::kMinFrameLength || length > RazerProtocol::kMaxFrameLength) {
      // A false start: look for the next 0xAA in what is already here, as the light may send
      // nothing more until it is answered.
      ++head_;
      continue;
    }
    if (buffered >= length) {
      const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(head_);
      frame.emplace(first, first + static_cast<std::ptrdiff_t>(length));
      head_ += length;
    }
    break;
  }
  // Consumed bytes are let go once they outweigh the rest, so a frame costs no shift of the tail.
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  } else if (head_ > buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  return frame;
}

core::Task<Bytes> RazerKeyLightClient::ReadReplyAsync(core::CancellationToken token) {
  const core::CancellationSource limit = core::CancellationSource::Linked({token});
  limit.CancelAfter(clock_, kReplyTimeout);
  std::array<std::uint8_t, kReadChunk> chunk{};
  bool timed_out = false;
  try {
    for (;;) {
      while (std::optional<Bytes> frame = TryDequeueFrame()) {
        if ((*frame)[1] == RazerProtocol::kReplyKind) co_return std::move(*frame);
      }
      const std::size_t got = co_await link_.ReadSomeAsync(chunk, limit.Token());
      if (got == 0) {
        throw RazerIoError("Razer light closed the connection while awaiting an acknowledgement.");
      }
      buffer_.insert(buffer_.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
  } catch (const core::OperationCanceled&) {
    if (token.IsCancellationRequested() || !limit.IsCancellationRequested()) throw;
    timed_out = true;
  }
  if (timed_out) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kReplyTimeout).count();
    throw RazerTimeoutError("The light didn't acknowledge within " + std::to_string(seconds) +
                            " s.");
  }
  throw core::OperationCanceled();  // not reached
}

core::Task<Bytes> RazerKeyLightClient::SendAndAwaitAckAsync(std::span<const std::uint8_t> frame,
                                                            core::CancellationToken token) {
  co_await link_.WriteAsync(frame, token);
  co_return co_await ReadReplyAsync(token);
}

core::Task<void> RazerKeyLightClient::ConnectAsync(core::CancellationToken token) {
  co_await SendAndAwaitAckAsync(RazerProtocol::KeepAlive(), token);
  const Bytes registration = RazerProtocol::Registration();
  co_await SendAndAwaitAckAsync(registration, token);
}

core::Task<std::optional<std::string>> RazerKeyLightClient::ProbeAsync(
    std::shared_ptr<IRazerLightConnection> link, core::IClock& clock, bool read_mac,
    core::CancellationToken token) {
  std::exception_ptr failure;
  std::optional<std::string> mac;
  try {
    RazerKeyLightClient client(*link, clock);
    co_await client.ConnectAsync(token);
    if (read_mac) mac = co_await client.GetMacAddressAsync(token);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await link->DisposeAsync();
  } catch (...) {
    // A link that fails to close has nothing more to say about the host.
  }
  if (failure) std::rethrow_exception(failure);
  co_return mac;
}

core::Task<std::optional<std::string>> RazerKeyLightClient::GetMacAddressAsync(
    core::CancellationToken token) {
  co_await link_.WriteAsync(RazerProtocol::MacQuery(), token);
  for (int skipped = 0; skipped < kMaxMacReplies; ++skipped) {
    const Bytes reply = co_await ReadReplyAsync(token);
    if (RazerProtocol::IsMacReply(reply)) co_return RazerProtocol::TryParseMacFromReply(reply);
  }
  co_return std::nullopt;
}

}  // namespace lumora::razer
