// The fake host over the host contract linked into the test program itself.
#include "lumora/native_ble.h"
#include "testing/ble/fake_ble_host.h"

namespace lumora::testing {

FakeBleHost::Contract FakeBleHost::Linked() {
  Contract c;
#define LM_BLE_LINKED(ret, name, params, guard) c.name = &::name;
  LM_BLE_FUNCTIONS(LM_BLE_LINKED)
#undef LM_BLE_LINKED
  return c;
}

FakeBleHost::FakeBleHost(core::IClock& clock) : FakeBleHost(clock, Linked()) {}

}  // namespace lumora::testing
