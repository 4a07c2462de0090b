// One signed-in connection to a Home Assistant server over its WebSocket API ("/api/websocket"):
// sign-in with a long-lived access token, refusal of servers older than 2024.9, the server's
// location name, then numbered commands matched to their results by id, and subscription events
// handed to their callbacks on the receive loop. Each command fails after its time limit; a late
// answer is ignored. A message over the size limit ends the session like any failed receive.
#pragma once

#include <atomic>
#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "engine/base/json/json_writer.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/lights/homeassistant/i_ha_session.h"
#include "engine/net/websocket/web_socket_client.h"

namespace lumora::homeassistant {

// What a session runs on; the clock must outlive every session made with it.
struct HaSessionEnvironment {
  core::Executor executor;
  core::IClock* clock = nullptr;
  net::WebSocketOptions websocket;  // pings every 30 s, dropped after 20 s, 64 MiB a message
  core::Duration command_timeout = std::chrono::seconds(30);
};

class HaWebSocketSession final : public IHaSession,
                                 public std::enable_shared_from_this<HaWebSocketSession> {
 public:
  using MemberWriter = std::function<void(json::JsonWriter&)>;
  using EventHandler = std::function<void(const boost::json::value&)>;

  // Opens `url` (an address as stored or typed), signs in with `access_token` and reads the
  // location name. `token` governs only the opening.
  static core::Task<std::shared_ptr<HaWebSocketSession>> ConnectAsync(
      std::string url, std::string access_token, core::CancellationToken token,
      HaSessionEnvironment environment);

  ~HaWebSocketSession() override;

  std::optional<HaVersion> Version() const override;
  std::string LocationName() const override;
  core::Completion<> Closed() const override { return closed_; }
  core::Task<std::vector<HaEntityEntry>> GetEntityRegistryAsync(
      core::CancellationToken token) override;
  core::Task<std::vector<HaDevice>> GetDeviceRegistryAsync(core::CancellationToken token) override;
  core::Task<void> SubscribeLightsAsync(EntitiesCallback callback,
                                        core::CancellationToken token) override;
  core::Task<void> CallLightAsync(HaLightCall call, core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

  // One command: its "result" (null when the answer had none).
  core::Task<boost::json::value> CommandAsync(std::string type, MemberWriter members,
                                              core::CancellationToken token,
                                              EventHandler on_event = {});

 private:
  // Routes one received message.
  void Dispatch(const boost::json::value& message);
  HaWebSocketSession(std::shared_ptr<net::WebSocketClient> socket,
                     HaSessionEnvironment environment);

  core::Task<void> SendAsync(MemberWriter members, core::CancellationToken token);
  core::Task<boost::json::value> ReceiveAsync(core::CancellationToken token);
  static core::Task<void> ReceiveLoopAsync(std::shared_ptr<HaWebSocketSession> self);
  void FailPending(std::exception_ptr error);
  void EndClosed(std::exception_ptr error);
  core::Task<void> SignInAsync(std::string url, std::string access_token,
                               core::CancellationToken token);

  std::shared_ptr<net::WebSocketClient> socket_;
  HaSessionEnvironment environment_;
  core::IClock& clock_;
  std::atomic<std::int32_t> last_id_{0};
  core::CancellationSource lifetime_;
  core::Completion<> closed_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  std::map<std::int32_t, core::Completion<boost::json::value>> pending_;
  std::map<std::int32_t, EventHandler> subscriptions_;
  std::exception_ptr closed_error_;
  std::optional<HaVersion> version_;
  std::string location_name_;
  bool loop_started_ = false;
  bool disposed_ = false;
};

}  // namespace lumora::homeassistant
