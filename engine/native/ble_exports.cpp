// The Bluetooth LE host contract's exports: each copies its arguments and forwards to the
// bridge the engine installed, building the engine first; no failure crosses the boundary.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/net/ble/ble_bridge.h"
#include "lumora/native_ble.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::Guard;
using lumora::net::BleBridge;

// Constructing a std::string from a null pointer is undefined, so null is read as "". The result
// is a copy of its own and does not depend on the host's buffer afterwards.
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// The engine installs its bridge when it is built: the first report builds it.
std::shared_ptr<BleBridge> Bridge() {
  // The first look avoids going through the engine once a bridge is installed. The shared_ptr
  // keeps the bridge alive until the caller's statement ends, even if another one is installed
  // meanwhile.
  if (auto bridge = BleBridge::Current()) return bridge;
  lumora::capi::NativeEngine::Process();
  // Looks again because building the engine is what installs the bridge. If there is still none,
  // the throw ends in the Guard of the calling export.
  if (auto bridge = BleBridge::Current()) return bridge;
  throw std::logic_error("No Bluetooth bridge is installed.");
}

// Null data, a zero length and a negative length all give nullopt, so the bridge cannot tell an
// empty payload from an absent one. A length of 3 copies data[0] to data[2].
std::optional<std::vector<std::uint8_t>> Bytes(const std::uint8_t* data, std::int32_t length) {
  if (data == nullptr || length <= 0) return std::nullopt;
  return std::vector<std::uint8_t>(data, data + length);
}

}  // namespace

extern "C" {

LM_API void lm_ble_set_callbacks(lm_ble_scan_start_fn scan_start, lm_ble_scan_stop_fn scan_stop,
                                 lm_ble_connect_fn connect, lm_ble_write_fn write,
                                 lm_ble_disconnect_fn disconnect) {
  Guard::Run(guard_name::lm_ble_set_callbacks, [&] {
    // The list is filled by position, so its order must match the fields of the bridge's struct.
    Bridge()->SetHostFunctions({scan_start, scan_stop, connect, write, disconnect});
  });
}

LM_API void lm_ble_on_advertisement(const char* device_id, const char* name, int16_t rssi,
                                    int32_t kind, const uint8_t* manufacturer_data,
                                    int32_t manufacturer_length, const uint8_t* service_data,
                                    int32_t service_length) {
  Guard::Run(guard_name::lm_ble_on_advertisement, [&] {
    lumora::net::BleAdvertisement ad;
    ad.device_id = Text(device_id);
    // A null name leaves the field as it was constructed, while a null device id above becomes "".
    // An empty but non-null name is still assigned.
    if (name != nullptr) ad.name = std::string(name);
    ad.rssi_dbm = rssi;
    ad.kind = kind;
    ad.manufacturer_data = Bytes(manufacturer_data, manufacturer_length);
    ad.service_data = Bytes(service_data, service_length);
    Bridge()->OnAdvertisement(std::move(ad));
  });
}

LM_API void lm_ble_on_restored_advertisement(const char* device_id, const char* name,
                                             int32_t kind) {
  Guard::Run(guard_name::lm_ble_on_restored_advertisement, [&] {
    lumora::net::BleAdvertisement ad;
    ad.device_id = Text(device_id);
    if (name != nullptr) ad.name = std::string(name);
    ad.kind = kind;
    // A restored device comes without signal strength or payloads, so those fields keep their
    // initial values and this flag marks the difference.
    ad.restored = true;
    Bridge()->OnAdvertisement(std::move(ad));
  });
}

LM_API void lm_ble_on_connected(int32_t request_id, int32_t link, int32_t mtu, int32_t ok) {
  // Any nonzero ok counts as success. The link and mtu are passed on unchanged even when ok is 0.
  Guard::Run(guard_name::lm_ble_on_connected,
             [&] { Bridge()->OnConnected(request_id, link, mtu, ok != 0); });
}

LM_API void lm_ble_on_notify(int32_t link, const uint8_t* bytes, int32_t length) {
  Guard::Run(guard_name::lm_ble_on_notify, [&] {
    // Stricter than Bytes: a negative length, or a positive one without data, throws before any
    // pointer arithmetic, and the bridge hears nothing.
    if (length < 0) throw std::invalid_argument("The notification length is negative.");
    if (length > 0 && bytes == nullptr) {
      throw std::invalid_argument("The notification bytes are missing.");
    }
    std::vector<std::uint8_t> copy;
    // Length 0 is valid, even with null bytes: the copy stays empty and the bridge still gets the
    // notification.
    if (length > 0) copy.assign(bytes, bytes + length);
    Bridge()->OnNotify(link, std::move(copy));
  });
}

LM_API void lm_ble_on_write_ready(int32_t link) {
  Guard::Run(guard_name::lm_ble_on_write_ready, [&] { Bridge()->OnWriteReady(link); });
}

LM_API void lm_ble_on_disconnected(int32_t link) {
  Guard::Run(guard_name::lm_ble_on_disconnected, [&] { Bridge()->OnDisconnected(link); });
}

}  // extern "C"
