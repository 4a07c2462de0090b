// A timed browse: one PTR query, then every device found in the packets that arrive during the
// window, distinct by key. Which records make a device, and what makes two the same, is the
// caller's business.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/task.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::net {

class MdnsBrowser {
 public:
  // devices_from: records of one packet -> a range of devices (called concurrently);
  // key_of: device -> key (ordered by operator<). A later device with a key replaces the earlier.
  template <class DevicesFn, class KeyFn>
  using DeviceOf =
      std::ranges::range_value_t<std::invoke_result_t<DevicesFn&, const MdnsListener::Records&>>;

  // Returns the devices found within the window, or until token is cancelled (not an error).
  // The listener and the clock must outlive the browse.
  template <class DevicesFn, class KeyFn>
  static core::Task<std::vector<DeviceOf<DevicesFn, KeyFn>>> BrowseAsync(
      MdnsListener& listener, std::string service, DevicesFn devices_from, KeyFn key_of,
      core::Duration window, core::CancellationToken token, core::IClock& clock) {
    using Device = DeviceOf<DevicesFn, KeyFn>;
    using Key = std::decay_t<std::invoke_result_t<KeyFn&, const Device&>>;
    struct Found {
      Found(DevicesFn d, KeyFn k) : devices_from(std::move(d)), key_of(std::move(k)) {}
      DevicesFn devices_from;
      KeyFn key_of;
      std::mutex mu;
      std::map<Key, Device> by_key;
    };
    // Shared with the handler: a packet being dispatched may still arrive after unsubscribing.
    auto found = std::make_shared<Found>(std::move(devices_from), std::move(key_of));
    {
      MdnsListener::Subscription subscription =
          listener.Subscribe([found](const MdnsListener::Records& records) {
            auto devices = found->devices_from(records);
            std::lock_guard lock(found->mu);
            for (auto& device : devices) {
              Key key = found->key_of(device);
              found->by_key.insert_or_assign(std::move(key), std::move(device));
            }
          });
      listener.Query(service);
      co_await core::TryDelay(clock, window, token);
    }
    std::vector<Device> out;
    std::lock_guard lock(found->mu);
    out.reserve(found->by_key.size());
    for (auto& [key, device] : found->by_key) out.push_back(device);
    co_return out;
  }
};

}  // namespace lumora::net
