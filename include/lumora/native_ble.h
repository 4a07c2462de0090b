/* The Bluetooth LE host contract of the Lumora engine.
 *
 * The app is the Bluetooth LE central; the engine never touches a radio. The app registers five
 * host functions with lm_ble_set_callbacks and reports what its central sees through the
 * lm_ble_on_ functions, from its own Bluetooth thread. Device ids are opaque texts chosen by the
 * host (on Linux the Bluetooth address as 12 upper-case hex digits). Everything passed in is
 * copied before the call returns.
 *
 * Connect roles: 0 mesh proxy, 1 mesh provisioning, 2 Neewer light, 3 Razer Wi-Fi set-up.
 * Advertisement kinds: 0 Mesh Provisioning Service (0x1827), 1 Mesh Proxy Service (0x1828),
 * 2 service 0x7FDD, -1 a Neewer light by its name, -2 a Razer Key Light. For kinds 0 to 2 the
 * service data is the 16-bit service UUID little-endian followed by the advertised data. */
#ifndef LUMORA_NATIVE_BLE_H
#define LUMORA_NATIVE_BLE_H

#include <stdint.h>

#include "lumora/native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host functions. write answers non-zero when the bytes were handed to the radio, 0 when the link
 * cannot take a write now (the host then reports lm_ble_on_write_ready when it can). bytes is never
 * NULL, also for an empty write (length 0): a host answers 0 to a NULL one. The device id passed
 * to connect is valid only during the call; the host answers each request later, exactly once,
 * with lm_ble_on_connected. */
typedef void (*lm_ble_scan_start_fn)(void);
typedef void (*lm_ble_scan_stop_fn)(void);
typedef void (*lm_ble_connect_fn)(int32_t request_id, int32_t role, const char* device_id);
typedef int32_t (*lm_ble_write_fn)(int32_t link, const uint8_t* bytes, int32_t length);
typedef void (*lm_ble_disconnect_fn)(int32_t link);

/* The contract's exports, as an X-macro list like the families of native.h: X(return type, name,
 * (parameters), "Guard name"). lm_ble_set_callbacks replaces all five host functions at once (a
 * NULL one stays unregistered). In lm_ble_on_advertisement the name may be NULL and a data pointer
 * NULL or its length 0 when absent. lm_ble_on_restored_advertisement reports a peripheral the host
 * already holds, without a fresh advertisement. lm_ble_on_connected answers a connect request; link
 * and ok are 0 when it failed. */
#define LM_BLE_FUNCTIONS(X)                                                                      \
  X(void, lm_ble_set_callbacks,                                                                  \
    (lm_ble_scan_start_fn scan_start, lm_ble_scan_stop_fn scan_stop, lm_ble_connect_fn connect,  \
     lm_ble_write_fn write, lm_ble_disconnect_fn disconnect),                                    \
    "SetCallbacks")                                                                              \
  X(void, lm_ble_on_advertisement,                                                               \
    (const char* device_id, const char* name, int16_t rssi, int32_t kind,                        \
     const uint8_t* manufacturer_data, int32_t manufacturer_length, const uint8_t* service_data, \
     int32_t service_length),                                                                    \
    "OnAdvertisement")                                                                           \
  X(void, lm_ble_on_restored_advertisement,                                                      \
    (const char* device_id, const char* name, int32_t kind), "OnRestoredAdvertisement")          \
  X(void, lm_ble_on_connected, (int32_t request_id, int32_t link, int32_t mtu, int32_t ok),      \
    "OnConnected")                                                                               \
  X(void, lm_ble_on_notify, (int32_t link, const uint8_t* bytes, int32_t length), "OnNotify")    \
  X(void, lm_ble_on_write_ready, (int32_t link), "OnWriteReady")                                 \
  X(void, lm_ble_on_disconnected, (int32_t link), "OnDisconnected")

#define LM_BLE_DECLARE_FUNCTION(ret, name, params, guard) LM_API ret name params;
LM_BLE_FUNCTIONS(LM_BLE_DECLARE_FUNCTION)
#undef LM_BLE_DECLARE_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_NATIVE_BLE_H */
