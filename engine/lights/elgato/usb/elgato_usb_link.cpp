/*
 * Carries one request at a time to a light over a connection that is opened on first use and then
 * kept. SendAsync takes the gate and runs Exchange on the blocking executor; Exchange opens the
 * connection if needed, confirms it with the status command and returns the reply. After a failure
 * the connection is dropped. mu_ guards the connection and its flags: while in_use_ is set
 * CloseConnection leaves the connection alone, and the exchange closes it at its end if the link
 * was disposed meanwhile.
 */
#include "engine/lights/elgato/usb/elgato_usb_link.h"

#include <fmt/format.h>

#include <array>

#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"
#include "engine/lights/kit/caught.h"
#include "engine/net/hid/blocking_call.h"
#include "engine/net/hid/hid_errors.h"

namespace lumora::elgato {
std::shared_ptr<HidElgatoUsbLink> HidElgatoUsbLink::Create(
    std::shared_ptr<hid::IHidDeviceList> devices, std::string device_path, core::Executor blocking,
    core::IClock& clock) {
  if (!devices) throw core::ArgumentNullError("devices");
  if (device_path.empty()) {
    throw core::ArgumentError("devicePath", "The value cannot be an empty string.");
  }
  // The private constructor rules out make_shared, and the link must be owned by a shared_ptr
  // because SendAsync calls shared_from_this.
  return std::shared_ptr<HidElgatoUsbLink>(
      new HidElgatoUsbLink(std::move(devices), std::move(device_path), std::move(blocking), clock));
}

HidElgatoUsbLink::HidElgatoUsbLink(std::shared_ptr<hid::IHidDeviceList> devices,
                                   std::string device_path, core::Executor blocking,
                                   core::IClock& clock)
    : devices_(std::move(devices)),
      device_path_(std::move(device_path)),
      blocking_(std::move(blocking)),
      clock_(clock) {}

HidElgatoUsbLink::~HidElgatoUsbLink() {
  // No exchange can run any more: each holds the link.
  if (connection_) connection_->Close();
}

core::Task<ElgatoUsbResponse> HidElgatoUsbLink::SendAsync(std::string method, std::string name,
                                                          std::string body,
                                                          core::CancellationToken token) {
  // The reports live in the coroutine frame until the blocking call has ended, so the lambda below
  // may hold them by reference.
  const std::vector<UsbReport> reports = ElgatoUsbProtocol::Encode(
      ElgatoUsbProtocol::kTextRequest, ElgatoUsbProtocol::CreateTextPayload(method, name, body));
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  // Reset only sets the flag, so one called during an exchange leaves it alone and takes effect
  // here, for the next request.
  if (reset_requested_.exchange(false)) CloseConnection();

  // Started with the gate held, so time spent queued behind other requests does not count.
  const core::CancellationSource limit;
  limit.CancelAfter(clock_, kTimeLimit);
  const core::CancellationSource linked =
      core::CancellationSource::Linked({token, limit.Token(), disposing_.Token()});
  auto [response, failure] = co_await lights::kit::CatchAsync(
      hid::RunBlocking(blocking_, [self = shared_from_this(), &reports, stop = linked.Token()] {
        return self->Exchange(reports, stop);
      }));
  if (!failure) co_return std::move(response);
  // A late reply to the failed request could otherwise be taken for the answer to the next one, so
  // the connection is not reused.
  CloseConnection();
  // The linked token hides which source fired, so each is asked in turn: the caller's cancellation
  // wins over the time limit, and the limit over disposal.
  if (token.IsCancellationRequested()) throw core::OperationCanceled();
  if (limit.IsCancellationRequested()) throw ElgatoUsbTimeoutError(core::ExceptionMessage(failure));
  if (disposing_.IsCancellationRequested()) throw ElgatoUsbDisposedError();
  std::rethrow_exception(failure);
}

ElgatoUsbResponse HidElgatoUsbLink::Exchange(const std::vector<UsbReport>& reports,
                                             core::CancellationToken token) {
  std::shared_ptr<hid::IHidConnection> connection;
  bool confirmed = false;
  {
    std::lock_guard lock(mu_);
    connection = OpenLocked();
    confirmed = status_confirmed_;
    in_use_ = true;
  }
  // Runs on return and on throw. A Dispose during the exchange could not close the connection, so
  // that happens here, after the lock is released because CloseConnection takes mu_ itself.
  struct Release {
    HidElgatoUsbLink* link;
    ~Release() {
      bool close = false;
      {
        std::lock_guard lock(link->mu_);
        link->in_use_ = false;
        close = link->disposed_;
      }
      if (close) link->CloseConnection();
    }
  } release{this};
  try {
    if (!confirmed) {
      const ElgatoUsbResponse status = SendAndReceive(
          *connection, ElgatoUsbProtocol::Encode(ElgatoUsbProtocol::kStatusCommand, {}), token);
      if (status.Status != 0) {
        throw ElgatoUsbIoError(fmt::format("USB status command returned {}.", status.Status));
      }
      std::lock_guard lock(mu_);
      if (connection_ == connection) status_confirmed_ = true;
    }
    return SendAndReceive(*connection, reports, token);
  } catch (const hid::HidIoError&) {
    // An open connection to a light that was unplugged fails on its own terms; say what it means.
    if (!Present()) throw ElgatoUsbIoError("The Elgato USB light is no longer present.");
    throw;
  }
}

bool HidElgatoUsbLink::Present() const {
  for (const hid::HidDeviceInfo& info : devices_->Enumerate()) {
    if (info.Path == device_path_) return true;
  }
  return false;
}

ElgatoUsbResponse HidElgatoUsbLink::SendAndReceive(hid::IHidConnection& connection,
                                                   const std::vector<UsbReport>& reports,
                                                   core::CancellationToken token) {
  for (const UsbReport& report : reports) {
    token.ThrowIfCancellationRequested();
    connection.Write(report, kTimeLimit);
  }
  // Room for more than a report, so that an oversized one is seen as such.
  std::array<std::uint8_t, 2 * ElgatoUsbProtocol::kReportLength> buffer{};
  // 32 notifications leave room for the reply; a 33rd ends the request. The status command and the
  // request each have their own count.
  for (int message = 0; message < kMaxMessages; ++message) {
    ElgatoUsbReassembler reassembler;
    for (;;) {
      token.ThrowIfCancellationRequested();
      const std::optional<std::size_t> n = connection.Read(buffer, kReadSlice);
      if (!n) continue;  // nothing yet: look at the token again
      std::optional<ElgatoUsbResponse> response =
          reassembler.AddReport(std::span<const std::uint8_t>(buffer.data(), *n));
      if (!response) continue;
      if (!response->IsNotification()) return std::move(*response);
      break;
    }
  }
  throw ElgatoUsbIoError("Too many USB notifications arrived without a reply.");
}

// Call with mu_ held. A new connection starts unconfirmed, so Exchange sends the status command
// over it first.
std::shared_ptr<hid::IHidConnection> HidElgatoUsbLink::OpenLocked() {
  if (disposed_) throw ElgatoUsbDisposedError();
  if (connection_) return connection_;
  if (!Present()) throw ElgatoUsbIoError("The Elgato USB light is no longer present.");
  connection_ = std::shared_ptr<hid::IHidConnection>(devices_->Open(device_path_));
  status_confirmed_ = false;
  return connection_;
}

void HidElgatoUsbLink::CloseConnection() {
  std::shared_ptr<hid::IHidConnection> connection;
  {
    std::lock_guard lock(mu_);
    // A connection in use is closed by its exchange, which sees the cancellation within a read
    // slice.
    if (in_use_) return;
    // Moved out under the lock and closed outside it, so a slow Close does not hold up a thread
    // waiting for mu_.
    connection = std::move(connection_);
    connection_.reset();
    status_confirmed_ = false;
  }
  if (!connection) return;
  try {
    connection->Close();
  } catch (const std::exception&) {
    // Closing a connection that already failed tells nothing new.
  }
}

void HidElgatoUsbLink::Dispose() {
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    disposed_ = true;
  }
  // disposed_ is already set, so an exchange that starts now fails in OpenLocked, while a running
  // one is cancelled and closes the connection on its way out.
  disposing_.Cancel();
  CloseConnection();
}

}  // namespace lumora::elgato
