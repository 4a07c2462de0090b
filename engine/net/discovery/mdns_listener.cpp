/*
 * Subscribing publishes a new handler list and starts the transport if no handle is held; a
 * received packet then goes through Dispatch to the handlers in the list of that moment. Lists are
 * replaced rather than edited, so dispatch walks its own snapshot while others subscribe.
 * Subscriptions and the packet callback hold the shared Core weakly, so neither keeps it alive
 * after the listener is gone.
 */
#include "engine/net/discovery/mdns_listener.h"

#include <fmt/format.h>

#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <utility>

#include "engine/net/discovery/discovery_log.h"
#include "engine/net/discovery/udp_mdns_transport.h"

namespace lumora::net {

MdnsListener::Subscription::Subscription(Subscription&& o) noexcept
    : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}

// Ends the subscription held so far before taking the other one; without the self check, assigning
// to itself would unsubscribe.
MdnsListener::Subscription& MdnsListener::Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    Dispose();
    core_ = std::move(o.core_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

// An expired core means the listener is gone, and a second call finds core_ already reset; both do
// nothing.
void MdnsListener::Subscription::Dispose() {
  if (auto core = core_.lock()) core->Unsubscribe(id_);
  core_.reset();
  id_ = 0;
}

MdnsListener::MdnsListener(std::shared_ptr<IMdnsTransport> transport)
    : core_(std::make_shared<Core>()) {
  core_->transport = std::move(transport);
}

MdnsListener::~MdnsListener() {
  std::unique_ptr<IMdnsTransport::Handle> handle;
  {
    std::lock_guard lock(core_->mu);
    handle = std::move(core_->handle);
    // A dispatch in progress may keep the Core alive past the listener; the emptied list gives
    // later packets no handlers.
    core_->Replace(std::make_shared<const Entries>());
  }
  if (handle) handle->Dispose();
}

MdnsListener::Subscription MdnsListener::Subscribe(Handler handler) {
  std::lock_guard lock(core_->mu);
  // Ids start at 1, leaving 0 for an empty subscription.
  const std::uint64_t id = ++core_->next_id;
  auto next = std::make_shared<Entries>(*core_->Current());
  next->push_back(std::make_shared<const Entry>(Entry{id, std::move(handler)}));
  // Published before the start, so a packet that arrives at once already finds the handler.
  core_->Replace(std::move(next));
  if (!core_->handle) core_->StartLocked(core_);
  return Subscription(core_, id);
}

// Needs mu held. The callback captures a weak pointer because Core owns the handle: a strong one
// could form a cycle that keeps both alive.
void MdnsListener::Core::StartLocked(const std::shared_ptr<Core>& self) {
  std::weak_ptr<Core> weak = self;
  try {
    handle = transport->Start([weak](std::span<const std::uint8_t> packet) {
      if (auto core = weak.lock()) Core::Dispatch(*core, packet);
    });
  } catch (const std::exception& e) {
    // Subscribed but deaf until the next subscription tries again.
    handle.reset();
    DiscoveryLog(DiscoveryLogLevel::kWarning, "mDNS",
                 fmt::format("listener could not start: {}", e.what()));
  }
}

void MdnsListener::Core::Unsubscribe(std::uint64_t id) {
  std::unique_ptr<IMdnsTransport::Handle> stopped;
  {
    std::lock_guard lock(mu);
    const auto current = Current();
    auto next = std::make_shared<Entries>();
    next->reserve(current->size());
    for (const auto& e : *current) {
      if (e->id != id) next->push_back(e);
    }
    // An id no longer in the list, for example after the listener emptied it, changes nothing.
    if (next->size() == current->size()) return;
    const bool last = next->empty();
    Replace(std::move(next));
    if (last && handle) {
      stopped = std::move(handle);
      stopped->Dispose();
    }
  }
}

void MdnsListener::Query(std::string_view service) {
  try {
    const std::vector<std::uint8_t> query = Mdns::BuildPtrQuery(service);
    core_->transport->Send(query);
  } catch (const std::exception& e) {
    DiscoveryLog(DiscoveryLogLevel::kDebug, "mDNS",
                 fmt::format("query for {} not sent: {}", service, e.what()));
  }
}

void MdnsListener::Dispatch(std::span<const std::uint8_t> packet) {
  Core::Dispatch(*core_, packet);
}

void MdnsListener::Core::Dispatch(Core& core, std::span<const std::uint8_t> packet) {
  const std::shared_ptr<const Entries> current = core.Current();
  if (current->empty()) return;
  const Records records = Mdns::ParseRecords(packet);
  if (records.empty()) return;
  for (const auto& e : *current) {
    // Caught per handler, so one that throws does not keep the packet from those after it.
    try {
      e->handler(records);
    } catch (const std::exception& ex) {
      DiscoveryLog(DiscoveryLogLevel::kDebug, "mDNS",
                   fmt::format("packet handler failed: {}", ex.what()));
    } catch (...) {
      DiscoveryLog(DiscoveryLogLevel::kDebug, "mDNS",
                   "packet handler failed with a non-standard error");
    }
  }
}

}  // namespace lumora::net
