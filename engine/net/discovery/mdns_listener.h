// Fan-out of received mDNS packets: each packet is parsed once and its records go to every
// current subscriber. The sockets run only while someone is subscribed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_transport.h"

namespace lumora::net {

class MdnsListener {
 public:
  using Records = std::vector<Mdns::Record>;
  // Called with the records of one packet, concurrently from the transport's threads.
  using Handler = std::function<void(const Records& records)>;

 private:
  struct Core;

 public:
  // Keeps a handler subscribed; disposing or destroying it unsubscribes. Safe to outlive the
  // listener. A handler may still see a packet that was being dispatched while it unsubscribed.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept;
    Subscription& operator=(Subscription&& o) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Dispose(); }
    void Dispose();

   private:
    friend class MdnsListener;
    Subscription(std::weak_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    std::weak_ptr<Core> core_;
    std::uint64_t id_ = 0;
  };

  explicit MdnsListener(std::shared_ptr<IMdnsTransport> transport);
  ~MdnsListener();
  MdnsListener(const MdnsListener&) = delete;
  MdnsListener& operator=(const MdnsListener&) = delete;

  // The first subscription starts the transport; a failed start is retried by the next one.
  [[nodiscard]] Subscription Subscribe(Handler handler);
  // Sends a PTR query for the service; never throws.
  void Query(std::string_view service);
  // The transport's packet callback.
  void Dispatch(std::span<const std::uint8_t> packet);

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
  };
  using Entries = std::vector<std::shared_ptr<const Entry>>;

  struct Core {
    std::shared_ptr<IMdnsTransport> transport;
    std::mutex mu;  // subscribe, unsubscribe, start and stop
    std::uint64_t next_id = 0;
    std::unique_ptr<IMdnsTransport::Handle> handle;

    // Replaced whole on every change, never modified in place: dispatch only copies the pointer,
    // under a lock of its own that nothing else is held under.
    std::shared_ptr<const Entries> Current() const {
      std::lock_guard lock(entries_mu);
      return entries;
    }
    void Replace(std::shared_ptr<const Entries> next) {
      std::lock_guard lock(entries_mu);
      entries.swap(next);
    }
    mutable std::mutex entries_mu;
    std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();

    void Unsubscribe(std::uint64_t id);
    void StartLocked(const std::shared_ptr<Core>& self);
    static void Dispatch(Core& core, std::span<const std::uint8_t> packet);
  };

  std::shared_ptr<Core> core_;
};

}  // namespace lumora::net
