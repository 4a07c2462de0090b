#include "engine/lights/razer/razer_provisioning.h"

#include <fmt/format.h>
#include <strings.h>

#include <stdexcept>

#include "engine/base/text/utf8.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/razer/razer_errors.h"

namespace lumora::razer {

using Protocol = RazerProvisioningProtocol;

void Wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}

void Wipe(std::string& text) {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

Bytes Protocol::Build(std::uint8_t command, std::span<const std::uint8_t> payload) {
  const std::size_t total = payload.size() + kHeaderLength;
  if (total > 0xFFFF) {
    throw std::out_of_range("payload is " + std::to_string(payload.size()) +
                            " bytes; the frame's 16-bit length field can't describe " +
                            std::to_string(total) + " bytes. (Parameter 'payload')");
  }
  Bytes frame;
  frame.reserve(total);
  frame.push_back(kStart);
  frame.push_back(kToLight);
  frame.push_back(static_cast<std::uint8_t>(total >> 8));
  frame.push_back(static_cast<std::uint8_t>(total & 0xFF));
  frame.push_back(command);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes Protocol::SetWifiConfiguration(std::string_view ssid, std::string_view password) {
  if (ssid.size() > kMaxNameBytes) {
    throw core::ArgumentError("ssid", "SSID is " + std::to_string(ssid.size()) +
                                          " UTF-8 bytes; the wire format allows at most 255.");
  }
  if (password.size() > kMaxNameBytes) {
    throw core::ArgumentError("password", "Password is " + std::to_string(password.size()) +
                                              " UTF-8 bytes; the wire format allows at most 255.");
  }
  Bytes payload;
  payload.reserve(2 + ssid.size() + password.size());
  payload.push_back(static_cast<std::uint8_t>(ssid.size()));
  payload.push_back(static_cast<std::uint8_t>(password.size()));
  payload.insert(payload.end(), ssid.begin(), ssid.end());
  payload.insert(payload.end(), password.begin(), password.end());
  Bytes frame = Build(kSetWifiConfiguration, payload);
  Wipe(payload);
  return frame;
}

Bytes Protocol::Apply() {
  static constexpr std::uint8_t kPayload[] = {0x01, 0x2C};
  return Build(kApply, kPayload);
}

bool Protocol::IsReplyFor(std::span<const std::uint8_t> bytes, std::uint8_t command) {
  return bytes.size() > 4 && bytes[0] == kStart && bytes[1] == kFromLight && bytes[4] == command;
}

std::vector<std::string> Protocol::ParseWifiList(std::span<const std::uint8_t> reply) {
  std::vector<std::string> names;
  if (!IsReplyFor(reply, kWifiScan) || reply.size() <= kHeaderLength) return names;
  const std::span<const std::uint8_t> p = reply.subspan(kHeaderLength);
  const std::size_t count = p[0];
  std::size_t position = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (p.size() < position + 3) break;
    const std::size_t length = p[position + 2];
    if (position + 3 + length > p.size()) break;
    const auto* start = reinterpret_cast<const char*>(p.data() + position + 3);
    names.push_back(text::SanitizeUtf8(std::string_view(start, length)));
    position += 3 + length;
  }
  return names;
}

void RazerProvisioningService::Receiver::OnNotified(const std::vector<std::uint8_t>& bytes) {
  std::optional<core::Completion<Bytes>> done;
  Bytes frame;
  {
    std::lock_guard lock(mu);
    if (disposed || !pending) return;
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    std::size_t skip = 0;
    while (skip < buffer.size() && buffer[skip] != Protocol::kStart) ++skip;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(skip));
    if (buffer.size() > 4) {
      const std::size_t length = std::size_t{buffer[2]} * 256 + buffer[3];
      if (length < Protocol::kHeaderLength) {
        buffer.erase(buffer.begin());
      } else if (buffer.size() >= length) {
        frame.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        if (Protocol::IsReplyFor(frame, awaited)) done = std::exchange(pending, std::nullopt);
      }
    }
  }
  if (done) done->TrySetResult(std::move(frame));
}

RazerProvisioningService::RazerProvisioningService(std::shared_ptr<net::IRazerBleLink> link,
                                                   core::IClock& clock, core::Duration reply_limit)
    : link_(std::move(link)),
      clock_(clock),
      reply_limit_(reply_limit),
      receiver_(std::make_shared<Receiver>()) {
  if (!link_) throw core::ArgumentNullError("link");
  std::weak_ptr<Receiver> weak = receiver_;
  subscription_ = link_->Notified().Subscribe([weak](const std::vector<std::uint8_t>& bytes) {
    if (auto receiver = weak.lock()) receiver->OnNotified(bytes);
  });
}

RazerProvisioningService::~RazerProvisioningService() { Dispose(); }

void RazerProvisioningService::Dispose() {
  std::optional<core::Completion<Bytes>> pending;
  {
    std::lock_guard lock(receiver_->mu);
    if (receiver_->disposed) return;
    receiver_->disposed = true;
    pending = std::exchange(receiver_->pending, std::nullopt);
    receiver_->buffer.clear();
  }
  subscription_.Reset();
  if (pending) pending->TrySetException(std::make_exception_ptr(core::OperationCanceled()));
  link_->Dispose();
}

core::Task<Bytes> RazerProvisioningService::SendAndAwaitReplyAsync(
    std::span<const std::uint8_t> frame, std::uint8_t command, core::CancellationToken token) {
  core::Completion<Bytes> reply;
  {
    std::lock_guard lock(receiver_->mu);
    if (receiver_->disposed) throw core::OperationCanceled();
    receiver_->buffer.clear();
    receiver_->awaited = command;
    receiver_->pending = reply;
  }
  // Forgets the reply unless a notification or the disposal already took it.
  auto forget = [receiver = receiver_, reply] {
    std::lock_guard lock(receiver->mu);
    if (receiver->pending && receiver->pending->SameAs(reply)) receiver->pending.reset();
  };
  std::exception_ptr failure;
  try {
    co_await link_->WriteAsync(Bytes(frame.begin(), frame.end()), token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    forget();
    std::rethrow_exception(failure);
  }
  const std::string message =
      fmt::format("Razer light did not reply to command 0x{:02X} within {}s.", command,
                  std::chrono::duration_cast<std::chrono::seconds>(reply_limit_).count());
  const core::CancellationSource limit = core::CancellationSource::Linked({token});
  limit.CancelAfter(clock_, reply_limit_);
  core::CancellationRegistration expiry = limit.Token().Register([reply, token, message] {
    if (token.IsCancellationRequested()) {
      reply.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
    } else {
      reply.TrySetException(std::make_exception_ptr(RazerTimeoutError(message)));
    }
  });
  Bytes result;
  try {
    result = co_await reply.Wait();
  } catch (...) {
    failure = std::current_exception();
  }
  expiry.Reset();
  limit.Cancel();
  forget();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

core::Task<std::vector<std::string>> RazerProvisioningService::ScanNetworksAsync(
    core::CancellationToken token) {
  const Bytes scan = Protocol::WifiScan();
  const Bytes reply = co_await SendAndAwaitReplyAsync(scan, Protocol::kWifiScan, token);
  co_return Protocol::ParseWifiList(reply);
}

core::Task<void> RazerProvisioningService::ProvisionAsync(std::string ssid, std::string password,
                                                          core::CancellationToken token) {
  Bytes frame;
  try {
    frame = Protocol::SetWifiConfiguration(ssid, password);
  } catch (...) {
    Wipe(password);
    throw;
  }
  Wipe(password);
  std::exception_ptr failure;
  Bytes reply;
  try {
    reply = co_await SendAndAwaitReplyAsync(frame, Protocol::kSetWifiConfiguration, token);
  } catch (...) {
    failure = std::current_exception();
  }
  Wipe(frame);
  if (failure) std::rethrow_exception(failure);
  core::Trace::WriteLine("[razer pair] credentials acknowledged, " + DescribeReply(reply));
  const Bytes apply = Protocol::Apply();
  reply = co_await SendAndAwaitReplyAsync(apply, Protocol::kApply, token);
  core::Trace::WriteLine("[razer pair] apply acknowledged, " + DescribeReply(reply));
}

std::string RazerProvisioningService::DescribeReply(std::span<const std::uint8_t> reply) {
  const std::span<const std::uint8_t> payload = reply.size() > Protocol::kHeaderLength
                                                    ? reply.subspan(Protocol::kHeaderLength)
                                                    : std::span<const std::uint8_t>{};
  if (payload.size() > 2) return std::to_string(payload.size()) + "-byte payload";
  return fmt::format("payload [{:02X}]", fmt::join(payload, ""));
}

}  // namespace lumora::razer
