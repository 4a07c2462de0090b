// A Home Assistant server without a socket, for provider tests on the test executor: its opener
// signs a session in when the record's address and token are the server's, and each session
// serves the entity and device registries, the light subscription and the light service calls
// from the server's entities, as FakeHomeAssistant does over its WebSocket. Events reach the
// subscribers by posting to the executor, after whatever raised them.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/json.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_protocol.h"
#include "engine/lights/homeassistant/ha_server_connection.h"
#include "engine/lights/homeassistant/i_ha_session.h"
#include "testing/homeassistant/fake_home_assistant.h"

namespace lumora::testing {

// Two kinds of lock are in use: the server's mu_ guards its lists and counters, and each session's
// own mu_ guards its callback. They are not held together: a method copies what it needs, releases
// the first lock, then goes on. Keep it so, because Push and PushChange lock again and std::mutex
// is not recursive.
class MemoryHomeAssistant {
 public:
  // The server outlives its sessions and the opener.
  MemoryHomeAssistant(std::string url, core::Executor executor)
      : url_(std::move(url)), executor_(std::move(executor)) {}
  MemoryHomeAssistant(const MemoryHomeAssistant&) = delete;
  MemoryHomeAssistant& operator=(const MemoryHomeAssistant&) = delete;

  const std::string& Url() const { return url_; }
  void SetToken(std::string token) {
    std::lock_guard lock(mu_);
    token_ = std::move(token);
  }
  void AddEntity(FakeHaEntity entity) {
    std::lock_guard lock(mu_);
    entities_.push_back(std::move(entity));
  }
  std::optional<FakeHaEntity> Entity(const std::string& entity_id) const {
    std::lock_guard lock(mu_);
    for (const auto& e : entities_) {
      if (e.entity_id == entity_id) return e;
    }
    return std::nullopt;
  }

  // Changes the entity and tells every subscriber.
  void PushChange(const std::string& entity_id, std::optional<std::string> state,
                  boost::json::object changed) {
    {
      // The given attributes are merged into the stored ones, so keys that are not named keep
      // their values. With an unknown id nothing is stored, but the event still goes out.
      std::lock_guard lock(mu_);
      for (auto& e : entities_) {
        if (e.entity_id != entity_id) continue;
        if (state) e.state = *state;
        for (const auto& [k, v] : changed) e.attributes[k] = v;
      }
    }
    // The event carries just the change: a state of none stays none, and attributes that were not
    // passed are absent. Push locks mu_ itself, so the block above has to end first.
    Push(homeassistant::HaEntitiesEvent{
        .Changed = {StateOf(entity_id, std::move(state), boost::json::value(changed))}});
  }
  // Adds the entity and tells every subscriber.
  void PushAdd(FakeHaEntity entity) {
    // The store gets a copy, as the entity is still needed to build the event.
    AddEntity(entity);
    Push(homeassistant::HaEntitiesEvent{.Added = {StateOf(entity)}});
  }
  // Every open session ends as a dropped connection does.
  void DropAll() {
    std::vector<std::shared_ptr<Session>> sessions;
    {
      std::lock_guard lock(mu_);
      // Swapping empties the list, so later pushes do not reach these sessions. They are closed
      // after the lock is released, so whatever reacts to the close can call the server again.
      sessions.swap(sessions_);
    }
    for (auto& s : sessions) s->Close();
  }

  std::vector<homeassistant::HaLightCall> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Sign-ins that succeeded, light subscriptions taken, and every attempt to open a session.
  std::size_t SignedIn() const {
    std::lock_guard lock(mu_);
    return signed_in_;
  }
  std::size_t Subscriptions() const {
    std::lock_guard lock(mu_);
    return subscriptions_;
  }
  std::size_t Opens() const {
    std::lock_guard lock(mu_);
    return opens_;
  }

  // Opens sessions to this server; a record of another address cannot connect, one with
  // another token is refused.
  homeassistant::HaSessionOpener Opener() {
    // The coroutine reads self from the lambda object, so the opener must stay alive until its
    // task has run.
    return [self = this](
               homeassistant::HaServerRecord record,
               core::CancellationToken) -> core::Task<std::shared_ptr<homeassistant::IHaSession>> {
      std::shared_ptr<Session> session;
      {
        std::lock_guard lock(self->mu_);
        // Counted before the checks, so failed attempts are included: one try with a wrong token
        // and one with the right token give Opens() 2 and SignedIn() 1. The address is compared
        // first, as exact text, so a record wrong in both fails as unreachable and not as refused.
        ++self->opens_;
        if (record.Url != self->url_) {
          throw homeassistant::HaConnectException("Couldn't reach " + record.Url + ".");
        }
        if (record.Token != self->token_) throw homeassistant::HaUnauthorisedException();
        ++self->signed_in_;
        session = std::make_shared<Session>(*self);
        // The server shares ownership and keeps the session listed until DropAll. A session
        // disposed earlier stays in the list, and Deliver skips it.
        self->sessions_.push_back(session);
      }
      co_return session;
    };
  }

 private:
  class Session final : public homeassistant::IHaSession {
   public:
    explicit Session(MemoryHomeAssistant& server) : server_(&server) {}

    std::optional<homeassistant::HaVersion> Version() const override {
      return homeassistant::HaVersion{2025, 1};
    }
    std::string LocationName() const override { return "Home"; }
    core::Completion<> Closed() const override { return closed_; }
    core::Task<std::vector<homeassistant::HaEntityEntry>> GetEntityRegistryAsync(
        core::CancellationToken) override {
      std::vector<homeassistant::HaEntityEntry> out;
      std::lock_guard lock(server_->mu_);
      for (const auto& e : server_->entities_) {
        // An entity without a registry id is left out here but still appears in the light
        // snapshot, if it is a light.
        if (e.registry_id.empty()) continue;
        out.push_back({.Id = e.registry_id,
                       .EntityId = e.entity_id,
                       .DeviceId = e.device_id,
                       .Disabled = e.disabled,
                       .Auxiliary = e.auxiliary});
      }
      co_return out;
    }
    core::Task<std::vector<homeassistant::HaDevice>> GetDeviceRegistryAsync(
        core::CancellationToken) override {
      co_return std::vector<homeassistant::HaDevice>{};
    }
    core::Task<void> SubscribeLightsAsync(EntitiesCallback callback,
                                          core::CancellationToken) override {
      // The snapshot is built under the server's lock and the callback stored under the session's.
      // Storing must come before Deliver, which reads callback_ and drops the event when there is
      // none. A server without lights still sends an empty first event, and a second subscription
      // replaces the first callback.
      homeassistant::HaEntitiesEvent all;
      {
        std::lock_guard lock(server_->mu_);
        ++server_->subscriptions_;
        for (const auto& e : server_->entities_) {
          if (homeassistant::HaProtocol::IsLight(e.entity_id)) all.Added.push_back(StateOf(e));
        }
      }
      {
        std::lock_guard lock(mu_);
        callback_ = callback;
      }
      Deliver(std::move(all));
      co_return;
    }
    core::Task<void> CallLightAsync(homeassistant::HaLightCall call,
                                    core::CancellationToken) override {
      {
        // The call is recorded before it is applied, and also when it names an entity the server
        // does not have.
        std::lock_guard lock(server_->mu_);
        server_->calls_.push_back(call);
      }
      // The server's change event follows the call, as Home Assistant's does.
      boost::json::object changed;
      // Brightness and colour temperature count only for a call that turns the light on. On with
      // brightness 128 and 2700 K pushes "on" with brightness, color_temp_kelvin and color_mode;
      // off pushes "off" with no attributes, so the stored ones stay as they were.
      if (call.On && call.Brightness) changed["brightness"] = *call.Brightness;
      if (call.On && call.Kelvin) {
        changed["color_temp_kelvin"] = *call.Kelvin;
        changed["color_mode"] = "color_temp";
      }
      // The change goes to each subscribed session, the calling one included, and is posted rather
      // than delivered inside this call.
      server_->PushChange(call.EntityId, call.On ? "on" : "off", std::move(changed));
      co_return;
    }
    core::Task<void> DisposeAsync() override {
      Close();
      co_return;
    }

    // The callback is copied under the lock and run later from the executor without it, so it may
    // call back into the session or the server. The posted work holds its own copies of callback
    // and event: one posted before Close still runs after it.
    void Deliver(homeassistant::HaEntitiesEvent event) {
      EntitiesCallback callback;
      {
        std::lock_guard lock(mu_);
        if (closed_.IsCompleted()) return;
        callback = callback_;
      }
      if (!callback) return;
      boost::asio::post(server_->executor_,
                        [callback, event = std::move(event)] { callback(event); });
    }
    // DropAll and DisposeAsync both end here, possibly one after the other for the same session.
    // The callback goes first, so nothing new is posted, and closed_ is completed outside the lock
    // that Deliver takes.
    void Close() {
      {
        std::lock_guard lock(mu_);
        callback_ = nullptr;
      }
      closed_.TrySetException(std::make_exception_ptr(homeassistant::HaIoError("dropped")));
    }

   private:
    MemoryHomeAssistant* const server_;
    std::mutex mu_;
    EntitiesCallback callback_;
    core::Completion<> closed_;
  };

  static homeassistant::HaLightState StateOf(const FakeHaEntity& e) {
    return StateOf(e.entity_id, e.state, boost::json::value(e.attributes));
  }
  // A state of none means that the event does not change the state. The attributes are parsed
  // during this call, so a temporary value may be passed.
  static homeassistant::HaLightState StateOf(std::string entity_id,
                                             std::optional<std::string> state,
                                             const boost::json::value& attributes) {
    return homeassistant::HaLightState{
        .EntityId = std::move(entity_id),
        .State = std::move(state),
        .Attributes = homeassistant::HaLightAttributes::Parse(&attributes)};
  }
  // Works on a copy of the list, since Deliver takes the sessions' locks. The shared pointers keep
  // the sessions alive during the loop even if DropAll empties the list meanwhile.
  void Push(const homeassistant::HaEntitiesEvent& event) {
    std::vector<std::shared_ptr<Session>> sessions;
    {
      std::lock_guard lock(mu_);
      sessions = sessions_;
    }
    for (auto& s : sessions) s->Deliver(event);
  }

  const std::string url_;
  const core::Executor executor_;
  mutable std::mutex mu_;
  // Checked only when a session opens: changing it refuses later opens but leaves open sessions
  // alone.
  std::string token_ = "good-token";
  std::vector<FakeHaEntity> entities_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::vector<homeassistant::HaLightCall> calls_;
  std::size_t signed_in_ = 0;
  std::size_t subscriptions_ = 0;
  std::size_t opens_ = 0;
};

}  // namespace lumora::testing
