// The provider of saved hubs (Hue bridges, Home Assistant servers): the saved records and one
// connection per usable hub, their lights in the light list, the hub lights the user hid, adding,
// forgetting and hiding, the retry of secrets the keyring could not give yet, the browse loop and
// disposal. A maker configures it with its record, its connection and its moved-hub rule.
//
// `Hub` names the maker's types and record fields:
//   Record, Connection, Light, Sink (the connection's light sink), Store (Load, Save);
//   static const std::string& Id(const Record&);
//   static std::optional<Record> Loaded(Record) - a stored record as kept, or none to skip it;
//   static bool Unreadable(const Record&) - its secret waits for the keyring;
//   static void RetryRead(Store&, Record&) - reads the secret again;
//   static void TakeRead(Record& kept, const Record& read) - keeps what the retry read;
//   static void TakeSaved(Record& kept, const Record& saved) - keeps where the save put it.
// A Connection has Start, Resync, Lights and DisposeAsync.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_manager.h"
#include "engine/lights/kit/saved_hubs.h"

namespace lumora::lights::kit {

struct SavedHubEnvironment {
  core::Executor executor;  // the provider's loops and its connections
  core::Executor blocking;  // store calls
  core::IClock* clock = nullptr;
  // Runs an action where light changes must run; none: at once.
  std::function<void(const std::function<void()>&)> dispatch;
};

struct SavedHubNames {
  std::string tag;     // "[Hue]", on trace lines
  std::string start;   // the start task's name
  std::string browse;  // the browse loop's name
  core::Duration discovery_window{};
  core::Duration browse_period{};
};

template <class Hub>
class SavedHubProvider : protected Hub::Sink {
 public:
  using Record = typename Hub::Record;
  using Connection = typename Hub::Connection;
  using Light = typename Hub::Light;
  using Store = typename Hub::Store;

  ~SavedHubProvider() override = default;

  core::Event<>& SavedConnectionsChanged() { return saved_changed_; }

  std::vector<Record> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }

  // Connects every saved hub and starts the browse loop, once; returns at once.
  void Start() { scope_.Start(StartAsync(), names_.start); }

  // Removes the light from its hubs' offer; a hub whose every light is hidden is forgotten.
  core::Task<bool> TryRemoveLightAsync(std::string light_id) {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
    std::vector<std::pair<std::string, std::shared_ptr<Connection>>> involved;
    std::vector<std::string> forget;
    {
      std::lock_guard lock(mu_);
      for (const auto& [id, c] : connections_) {
        const auto lights = c->Lights();
        if (std::none_of(lights.begin(), lights.end(),
                         [&](const auto& l) { return l->Id() == light_id; })) {
          continue;
        }
        involved.emplace_back(id, c);
        if (HideLocked(id, light_id, lights)) forget.push_back(id);
      }
      if (involved.empty()) co_return false;
    }
    co_await SaveAsync();
    for (const auto& id : forget) co_await ForgetBodyAsync(id);
    dispatch_([&] { manager_.Remove(light_id); });
    for (const auto& [id, c] : involved) {
      if (std::find(forget.begin(), forget.end(), id) == forget.end()) c->Resync();
    }
    co_return true;
  }

  // The loops end; then, with the operations gate held, the provider marks itself disposed and
  // every connection is disposed outside the lock.
  core::Task<void> DisposeAsync() {
    co_await scope_.DisposeAsync();
    std::map<std::string, std::shared_ptr<Connection>> taken;
    {
      core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
      std::lock_guard lock(mu_);
      disposed_ = true;
      taken.swap(connections_);
    }
    for (auto& entry : taken) co_await entry.second->DisposeAsync();
  }

 protected:
  // The manager and the clock outlive the provider. Records are loaded here; nothing is
  // contacted before Start.
  SavedHubProvider(core::LightManager& manager, std::shared_ptr<Store> store,
                   SavedHubEnvironment environment, SavedHubNames names)
      : manager_(manager),
        store_(std::move(store)),
        environment_(std::move(environment)),
        dispatch_(environment_.dispatch ? environment_.dispatch
                                        : [](const std::function<void()>& f) { f(); }),
        names_(std::move(names)),
        scope_(environment_.executor) {
    if (!store_) throw std::invalid_argument("store");
    if (environment_.clock == nullptr) throw std::invalid_argument("clock");
    for (Record& stored : store_->Load()) {
      std::optional<Record> r = Hub::Loaded(std::move(stored));
      if (!r || FindLocked(Hub::Id(*r)) != records_.end()) continue;
      if (!r->Hidden) r->Hidden = std::vector<std::string>{};
      records_.push_back(std::move(*r));
    }
  }

  // The maker's parts. `Connect` answers the started-to-be connection of a usable record, or
  // none (after tracing why); `Replaces` whether a light in the list gives way to a hub light of
  // the same id; `BrowseWanted` whether a saved hub could have moved; `ApplyFound` applies one
  // discovery round; `ThrowDisposed` is the maker's error for work after disposal.
  virtual std::shared_ptr<Connection> Connect(const Record& record) = 0;
  virtual bool Replaces(const core::ILight& present) const = 0;
  virtual bool BrowseWantedLocked() const = 0;
  virtual core::Task<void> DiscoverAndApplyAsync(core::Duration window,
                                                 core::CancellationToken token) = 0;
  [[noreturn]] virtual void ThrowDisposed() const = 0;

  // Saves `record` in place of every saved hub `same` matches and connects it.
  template <class Same>
  core::Task<void> AddRecordAsync(Record record, core::CancellationToken token, Same same) {
    record.Hidden = std::vector<std::string>{};  // a hub paired again shows all its lights
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
    std::vector<std::shared_ptr<Connection>> aside;
    {
      std::lock_guard lock(mu_);
      if (disposed_) ThrowDisposed();
      token.ThrowIfCancellationRequested();
      for (auto it = records_.begin(); it != records_.end();) {
        if (!same(*it)) {
          ++it;
          continue;
        }
        if (auto c = TakeConnectionLocked(Hub::Id(*it))) aside.push_back(std::move(c));
        it = records_.erase(it);
      }
      records_.push_back(record);
    }
    co_await SaveAsync();
    for (auto& c : aside) co_await c->DisposeAsync();
    {
      std::lock_guard lock(mu_);
      ConnectLocked(Hub::Id(record));
    }
    saved_changed_.Raise();
  }

  core::Task<bool> ForgetRecordAsync(std::optional<std::string> id) {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
    if (!id) co_return false;
    co_return co_await ForgetBodyAsync(*id);
  }

  // Takes the hub's connection out of the map (none when it has none).
  std::shared_ptr<Connection> TakeConnectionLocked(const std::string& id) {
    const auto c = connections_.find(id);
    if (c == connections_.end()) return nullptr;
    auto taken = std::move(c->second);
    connections_.erase(c);
    return taken;
  }

  // Connects the saved hub of that id.
  void ConnectLocked(const std::string& id) {
    for (const Record& r : records_) {
      if (Hub::Id(r) == id) TryConnectLocked(r);
    }
  }

  // After a hub's record changed: saves, lets its old connection go and connects it again.
  core::Task<void> ReconnectAsync(std::string id, std::shared_ptr<Connection> old) {
    co_await SaveAsync();
    if (old) co_await old->DisposeAsync();
    std::lock_guard lock(mu_);
    ConnectLocked(id);
  }

  typename std::vector<Record>::iterator FindLocked(const std::string& id) {
    return std::find_if(records_.begin(), records_.end(),
                        [&](const Record& r) { return Hub::Id(r) == id; });
  }

  core::Task<void> SaveAsync() {
    std::vector<Record> snapshot;
    {
      std::lock_guard lock(mu_);
      snapshot = records_;
    }
    co_await core::RunOn(environment_.blocking, [this, &snapshot] { store_->Save(snapshot); });
    std::lock_guard lock(mu_);
    for (const Record& saved : snapshot) {
      for (Record& r : records_) {
        if (Hub::Id(r) == Hub::Id(saved)) Hub::TakeSaved(r, saved);
      }
    }
  }

  void TryConnectLocked(const Record& record) {
    auto connection = Connect(record);
    if (!connection) return;
    connection->Start();
    connections_[Hub::Id(record)] = std::move(connection);
  }

  core::LightManager& manager_;
  const std::shared_ptr<Store> store_;
  const SavedHubEnvironment environment_;
  const std::function<void(const std::function<void()>&)> dispatch_;
  const SavedHubNames names_;
  core::Event<> saved_changed_;
  core::AsyncGate gate_;  // one operation on the records at a time

  mutable std::mutex mu_;
  std::vector<Record> records_;
  std::map<std::string, std::shared_ptr<Connection>> connections_;
  bool disposed_ = false;

 private:
  // The sink of every connection.
  void Add(const std::shared_ptr<Light>& light) override {
    PutHubLight(manager_, light, [this](const core::ILight& present) { return Replaces(present); });
  }
  void Remove(const std::shared_ptr<Light>& light) override { TakeHubLight(manager_, light); }
  bool IsHidden(const std::string& light_id) override {
    std::lock_guard lock(mu_);
    return HidesLight(records_, light_id);
  }

  // Hides the light on the hub; answers whether every light of the hub is hidden now.
  template <class Lights>
  bool HideLocked(const std::string& id, const std::string& light_id, const Lights& lights) {
    const auto r = FindLocked(id);
    if (r == records_.end()) return false;
    if (!r->Hidden) r->Hidden = std::vector<std::string>{};
    auto& hidden = *r->Hidden;
    if (std::find(hidden.begin(), hidden.end(), light_id) == hidden.end()) {
      hidden.push_back(light_id);
    }
    return std::all_of(lights.begin(), lights.end(), [&](const auto& l) {
      return std::find(hidden.begin(), hidden.end(), l->Id()) != hidden.end();
    });
  }

  core::Task<bool> ForgetBodyAsync(const std::string& id) {
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(mu_);
      const auto r = FindLocked(id);
      if (r == records_.end()) co_return false;
      records_.erase(r);
      connection = TakeConnectionLocked(id);
    }
    co_await SaveAsync();
    if (connection) co_await connection->DisposeAsync();
    saved_changed_.Raise();
    co_return true;
  }

  core::Task<void> StartAsync() {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(scope_.Token());
    {
      std::lock_guard lock(mu_);
      if (started_ || disposed_) co_return;
      started_ = true;
      for (const Record& r : records_) {
        if (!connections_.contains(Hub::Id(r))) TryConnectLocked(r);
      }
    }
    scope_.Start(BrowseHubsAsync({.tag = names_.tag,
                                  .clock = environment_.clock,
                                  .period = names_.browse_period,
                                  .retry = [this] { return RetryUnreadableAsync(); },
                                  .wanted =
                                      [this] {
                                        std::lock_guard lock(mu_);
                                        return BrowseWantedLocked();
                                      },
                                  .discover =
                                      [this](core::CancellationToken token) {
                                        return DiscoverAndApplyAsync(names_.discovery_window,
                                                                     std::move(token));
                                      }},
                                 scope_.Token()),
                 names_.browse);
  }

  core::Task<void> RetryUnreadableAsync() {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
    std::vector<Record> pending;
    {
      std::lock_guard lock(mu_);
      if (disposed_) co_return;
      for (const Record& r : records_) {
        if (Hub::Unreadable(r)) pending.push_back(r);
      }
    }
    if (pending.empty()) co_return;
    co_await core::RunOn(environment_.blocking, [this, &pending] {
      for (Record& r : pending) Hub::RetryRead(*store_, r);
    });
    std::lock_guard lock(mu_);
    for (const Record& read : pending) {
      if (Hub::Unreadable(read)) continue;
      for (Record& r : records_) {
        if (Hub::Id(r) != Hub::Id(read) || !Hub::Unreadable(r)) continue;
        Hub::TakeRead(r, read);
        if (!connections_.contains(Hub::Id(r))) TryConnectLocked(r);
      }
    }
  }

  bool started_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::lights::kit
