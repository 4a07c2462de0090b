/*
 * Sends each light operation as one request over the USB link and turns the reply into the records
 * the network client uses. The public operations share RequestAsync and differ in the verb, the
 * body and the parser they pass. The gate admits one exchange at a time, and the link is reset
 * before a bad status, unreadable JSON or a reply the parser refuses is thrown to the caller.
 */
#include "engine/lights/elgato/usb/elgato_usb_client.h"

#include <fmt/format.h>

#include "engine/base/json/json_error.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"

namespace lumora::elgato {
ElgatoUsbClient::ElgatoUsbClient(std::shared_ptr<IElgatoUsbLink> link) : link_(std::move(link)) {
  if (!link_) throw core::ArgumentNullError("link");
}

template <class T>
core::Task<T> ElgatoUsbClient::RequestAsync(std::string method, std::string name, std::string body,
                                            Parser<T> parse, core::CancellationToken token) {
  // The lease lives until the coroutine ends, so it also covers the parsing and any Reset; no
  // other request can slip in between a bad reply and the reset that clears it.
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  const ElgatoUsbResponse response = co_await link_->SendAsync(method, name, body, token);
  if (!response.IsSuccess()) {
    link_->Reset();
    const std::optional<int> code = response.HttpStatusCode();
    throw ElgatoUsbIoError(fmt::format("USB {} {} returned status {} ({}).", method, name,
                                       response.Status,
                                       code ? std::to_string(*code) : std::string("unknown")));
  }
  std::optional<T> parsed;
  try {
    parsed = parse(response.Text());
  } catch (const json::JsonError&) {
    link_->Reset();
    throw;
  }
  if (!parsed) {
    link_->Reset();
    throw ElgatoUsbFormatError(
        fmt::format("USB {} {} got a reply to another request.", method, name));
  }
  co_return std::move(*parsed);
}

core::Task<LightState> ElgatoUsbClient::GetStateAsync(core::CancellationToken token) {
  co_return co_await RequestAsync<LightState>(
      "GET", "lights", "",
      [](const std::string& text) -> std::optional<LightState> {
        LightsMessage message = ElgatoJsonContext::ReadLightsMessage(text);
        // None here makes RequestAsync reset the link and throw ElgatoUsbFormatError. When several
        // lights are listed, the first one is used.
        if (message.Lights.empty()) return std::nullopt;
        return message.Lights.front();
      },
      token);
}

core::Task<std::optional<AccessoryInfo>> ElgatoUsbClient::GetAccessoryInfoAsync(
    core::CancellationToken token) {
  AccessoryInfo info = co_await RequestAsync<AccessoryInfo>(
      "GET", "accessory-info", "",
      [](const std::string& text) -> std::optional<AccessoryInfo> {
        std::optional<AccessoryInfo> read = ElgatoJsonContext::ReadAccessoryInfo(text);
        // One of the two is enough: a blank product name with serial "BW01" still passes.
        if (!read ||
            (text::IsAsciiBlank(read->ProductName) && text::IsAsciiBlank(read->SerialNumber))) {
          return std::nullopt;
        }
        return read;
      },
      token);
  co_return info;
}

core::Task<void> ElgatoUsbClient::SetAsync(std::optional<bool> on, std::optional<int> brightness,
                                           std::optional<int> kelvin,
                                           core::CancellationToken token) {
  // The parser takes whatever text comes back, so a write is judged by its status alone.
  co_await RequestAsync<std::string>(
      "PUT", "lights", ElgatoKeyLightClient::SetBody(on, brightness, kelvin),
      [](const std::string& text) -> std::optional<std::string> { return text; }, token);
}

// The template's body is in this source file, so the string version is instantiated here for
// callers in other translation units.
template core::Task<std::string> ElgatoUsbClient::RequestAsync<std::string>(
    std::string, std::string, std::string, Parser<std::string>, core::CancellationToken);

}  // namespace lumora::elgato
