/*
 * Talks HTTP and JSON to one WLED device. Reads take their address from the caller, so a candidate
 * can be queried before it is verified; writes take theirs from the binding. Bind and Unbind swap
 * in a new immutable Binding, which SetStateAsync loads when it starts.
 */
#include "engine/lights/wled/wled_client.h"

#include <stdexcept>

#include "engine/net/http/url_host.h"

namespace lumora::wled {

WledClient::WledClient(std::shared_ptr<http::IHttpClient> http, const WledDevice& device)
    : http_(std::move(http)),
      port_(device.Port),
      binding_(std::make_shared<const Binding>(Binding{device.Address, false})) {
  if (!http_) throw std::invalid_argument("http");
}

std::string WledClient::Endpoint(const boost::asio::ip::address& address,
                                 std::string_view path) const {
  return "http://" + http::UrlHost(address) + ":" + std::to_string(port_) + "/json/" +
         std::string(path);
}

core::Task<std::optional<WledStateInfo>> WledClient::GetStateAndInfoAsync(
    boost::asio::ip::address address, core::CancellationToken token) {
  const std::string url = Endpoint(address, "si");
  const http::HttpResponse response =
      co_await http_->SendAsync({.method = "GET", .url = url}, token);
  // Comes before parsing, so the body of an error status is never read as device state.
  http::EnsureSuccess(response, url);
  co_return WledJsonContext::ReadStateInfo(response.body);
}

core::Task<void> WledClient::SetStateAsync(WledStateUpdate update, core::CancellationToken token) {
  // One load serves both the check and the URL; a Bind or Unbind afterwards does not redirect this
  // request.
  const std::shared_ptr<const Binding> binding = binding_.load();
  if (!binding->IsBound) throw http::HttpError(kNotBound, 0);
  const std::string url = Endpoint(binding->Address, "state");
  http::HttpRequest request{.method = "POST",
                            .url = url,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = WledJsonContext::Serialize(update)};
  const http::HttpResponse response = co_await http_->SendAsync(std::move(request), token);
  http::EnsureSuccess(response, url);
}

std::shared_ptr<const IWledClient::Binding> WledClient::CurrentBinding() const {
  return binding_.load();
}

void WledClient::Bind(boost::asio::ip::address address) {
  binding_.store(std::make_shared<const Binding>(Binding{address, true}));
}

void WledClient::Unbind() {
  const std::shared_ptr<const Binding> current = binding_.load();
  // Keeps the last address, so CurrentBinding still tells where the device was.
  binding_.store(std::make_shared<const Binding>(Binding{current->Address, false}));
}

}  // namespace lumora::wled
