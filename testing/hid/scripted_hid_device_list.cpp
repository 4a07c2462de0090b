#include "testing/hid/scripted_hid_device_list.h"

#include "engine/net/hid/hid_errors.h"

namespace lumora::testing {

std::vector<hid::HidDeviceInfo> ScriptedHidDeviceList::Enumerate() {
  ++listings_;
  int left = failing_listings_.load();
  while (left != 0) {
    const int next = left > 0 ? left - 1 : left;
    if (failing_listings_.compare_exchange_weak(left, next)) {
      throw hid::HidIoError("listing hidraw devices failed (errno 5)");
    }
  }
  return devices_.Enumerate();
}

}  // namespace lumora::testing
