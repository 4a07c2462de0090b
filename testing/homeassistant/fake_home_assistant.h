// A fake Home Assistant server: the WebSocket API at "/api/websocket" on a loopback address, ws
// or wss. It signs in with a chosen version and token, answers "get_config", both registries and
// "subscribe_entities" (the compressed "a" snapshot, then pushed "c" and "r" events), and records
// and applies "call_service" with its change event. Switches delay, leave unanswered or fail a
// command type, split replies over frames, send oversized messages, close or drop connections
// (also right after a close frame, as servers turning a client away do).
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/ws/fake_web_socket_server.h"

namespace lumora::testing {

struct FakeHaEntity {
  std::string entity_id;
  std::string registry_id;  // empty: not in the entity registry
  std::optional<std::string> device_id;
  std::string state = "off";
  boost::json::object attributes;
  bool disabled = false;
  bool auxiliary = false;
};

struct FakeHaDevice {
  std::string id;
  std::optional<std::string> model;
  std::optional<std::string> sw_version;
};

class FakeHomeAssistant {
 public:
  struct Behaviour {
    enum Kind { kAnswer, kDelay, kUnanswered, kFail } kind = kAnswer;
    std::chrono::milliseconds delay{0};
    std::string code;
    std::string message;
  };

  explicit FakeHomeAssistant(std::string address = "127.0.0.1",
                             std::optional<FakeWebSocketServer::Tls> tls = {});
  ~FakeHomeAssistant();

  // "http://" or "https://", the address and the port: the address a user would type.
  std::string Url() const;
  FakeWebSocketServer& Server() { return *server_; }

  void SetVersion(std::optional<std::string> version);
  void SetToken(std::string token);
  void SetLocationName(std::optional<std::string> name);
  // Replaces the first message's type ("auth_required") and the answer to a good token.
  void SetFirstMessageType(std::string type);
  // The raw "result" of get_config; none leaves the member out.
  void SetConfigResult(std::optional<std::string> raw_json);

  void AddEntity(FakeHaEntity entity);
  void AddDevice(FakeHaDevice device);
  // A light with the modes given, in the entity registry as "reg-" + the object id.
  static FakeHaEntity Light(const std::string& entity_id, const std::string& name,
                            std::vector<std::string> modes, int supported_features = 0);
  std::optional<FakeHaEntity> Entity(const std::string& entity_id) const;

  // Changes the entity and pushes a "c" event with the changed attributes (and "s" when given).
  void PushChange(const std::string& entity_id, std::optional<std::string> state,
                  boost::json::object changed, std::vector<std::string> removed = {});
  // Adds the entity and pushes an "a" event; removes one and pushes an "r" event.
  void PushAdd(FakeHaEntity entity);
  void PushRemove(const std::string& entity_id);
  // Sends raw text to every signed-in connection.
  void PushRaw(const std::string& text);

  void SetBehaviour(const std::string& command_type, Behaviour behaviour);
  // Every reply of a result from now on goes out in frames of `frame` bytes.
  void SetSplitReplies(std::size_t frame);
  // Whether "call_service" changes the entity and pushes its change event.
  void SetApplyCalls(bool apply);

  void CloseAll(std::uint16_t code = 1000);
  void DropAll();
  // A close frame, then every socket dropped at once, without waiting for the client's answer.
  void CloseAndDropAll(std::uint16_t code, std::string reason, SocketEnd end);
  // A refused token's "auth_invalid" and close go out, then the socket drops at once; none
  // waits for the client's close answer.
  void SetDropAfterRefusal(std::optional<SocketEnd> end);

  // Every message received, in order, as text.
  std::vector<std::string> Received() const;
  std::vector<std::string> Received(const std::string& type) const;
  bool WaitForReceived(const std::string& type, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  std::size_t SignedIn() const;
  bool WaitForSignedIn(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  std::size_t Subscribers() const;
  bool WaitForSubscribers(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  struct State;
  void OnMessage(const std::shared_ptr<FakeWsConnection>& c, const std::string& text);
  void Reply(const std::shared_ptr<FakeWsConnection>& c, std::string text);

  std::shared_ptr<State> state_;
  std::unique_ptr<FakeWebSocketServer> server_;
};

}  // namespace lumora::testing
