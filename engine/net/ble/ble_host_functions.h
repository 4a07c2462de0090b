// The five host functions the app registers with lm_ble_set_callbacks; each may be null.
#pragma once

#include "lumora/native_ble.h"

namespace lumora::net {

struct BleHostFunctions {
  lm_ble_scan_start_fn scan_start = nullptr;
  lm_ble_scan_stop_fn scan_stop = nullptr;
  lm_ble_connect_fn connect = nullptr;
  lm_ble_write_fn write = nullptr;
  lm_ble_disconnect_fn disconnect = nullptr;
};

}  // namespace lumora::net
