// The HTTP client of one WLED device: reads state and info from any address it is given, and
// writes only to the address the provider verified (its binding, replaced as a whole so that a
// write never sees half of a change).
#pragma once

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/wled/wled_device.h"
#include "engine/lights/wled/wled_records.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::wled {

class IWledClient {
 public:
  struct Binding {
    boost::asio::ip::address Address;
    bool IsBound = false;  // a device at the address answered with the expected MAC
    friend bool operator==(const Binding&, const Binding&) = default;
  };

  virtual ~IWledClient() = default;
  // GET /json/si at that address; none for a literal null body. An error status, a body that is
  // not the reply's form, a time-out or a network failure fail it.
  virtual core::Task<std::optional<WledStateInfo>> GetStateAndInfoAsync(
      boost::asio::ip::address address, core::CancellationToken token) = 0;
  // POST /json/state to the bound address; fails without sending when it is not verified.
  virtual core::Task<void> SetStateAsync(WledStateUpdate update, core::CancellationToken token) = 0;
  virtual std::shared_ptr<const Binding> CurrentBinding() const = 0;
  // Provider only: the address, verified.
  virtual void Bind(boost::asio::ip::address address) = 0;
  // The same address, no longer verified: writes are refused until the next Bind.
  virtual void Unbind() = 0;
};

class WledClient final : public IWledClient {
 public:
  static constexpr char kNotBound[] = "Not bound to a verified address.";

  // Bound, unverified, to the device's address; requests go to the device's port.
  WledClient(std::shared_ptr<http::IHttpClient> http, const WledDevice& device);

  core::Task<std::optional<WledStateInfo>> GetStateAndInfoAsync(
      boost::asio::ip::address address, core::CancellationToken token) override;
  core::Task<void> SetStateAsync(WledStateUpdate update, core::CancellationToken token) override;
  std::shared_ptr<const Binding> CurrentBinding() const override;
  void Bind(boost::asio::ip::address address) override;
  void Unbind() override;

  // "http://" + address (IPv6 in brackets) + ":" + port + "/json/" + path.
  std::string Endpoint(const boost::asio::ip::address& address, std::string_view path) const;

 private:
  const std::shared_ptr<http::IHttpClient> http_;
  const int port_;
  std::atomic<std::shared_ptr<const Binding>> binding_;
};

}  // namespace lumora::wled
