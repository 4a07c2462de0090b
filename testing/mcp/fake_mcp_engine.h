// A scripted stand-in for the engine's agent service: a WebSocket server on 127.0.0.1 that
// answers "getMcpTools" and "invokeMcpTool" the way the engine does, with switches for the ways
// a real engine can misbehave (slow, silent, answers without payload or twice, answers in
// fragments), and hooks to push events and to close connections. Runs its own I/O thread; every
// member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class FakeMcpEngine {
 public:
  // The members of an "mcpInvokeResult" payload after "requestId", as JSON text, for one call.
  using InvokeReply =
      std::function<std::string(const std::string& tool_id, const std::string& arguments_json)>;

  struct Script {
    std::chrono::milliseconds answer_delay{0};
    std::map<std::string, std::chrono::milliseconds> delay_by_tool;  // in place of answer_delay
    bool silent = false;                     // reads everything, answers nothing
    bool omit_payload = false;               // "mcpInvokeResult" without "payload"
    bool duplicate_answers = false;          // every answer is sent twice
    bool fragmented = false;                 // every answer goes out in several frames
    std::string tools_json = kDefaultTools;  // the "tools" member of "mcpToolList"
    InvokeReply invoke_reply;                // none: success and "ran TOOL ARGUMENTS"
  };

  // Two tools of the engine's own, so that tests tell them from the bridge's built-in list.
  static constexpr const char* kDefaultTools =
      R"([{"id":"engine.lights","name":"lights_list","description":"Engine lights",)"
      R"("readOnlyHint":true,"inputSchema":{"type":"object","properties":{}}},)"
      R"({"id":"engine.extra","name":"extra_tool","description":"Only the engine has it"}])";

  struct ClientClose {
    int code;
    std::string reason;
  };

  // Listens on `port` of 127.0.0.1; 0 picks a free port.
  explicit FakeMcpEngine(std::uint16_t port = 0);
  ~FakeMcpEngine();
  FakeMcpEngine(const FakeMcpEngine&) = delete;
  FakeMcpEngine& operator=(const FakeMcpEngine&) = delete;

  std::uint16_t Port() const { return port_; }
  void SetScript(Script script);

  // Sends `message` as one text frame on every open connection.
  void Broadcast(std::string message);
  // An "mcpToolsChanged" event with this payload on every open connection.
  void SendToolsChanged(const std::string& payload_json);
  // Closes every open connection with a close frame of its own; listening goes on.
  void CloseConnections();
  // Stops listening and drops every connection.
  void Stop();

  // Every text message received, in order.
  std::vector<std::string> Received() const;
  // Waits until `done` holds for the received messages, at most `limit`.
  bool WaitForReceived(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::chrono::milliseconds limit) const;
  // Waits until at least `count` connections have been accepted, at most `limit`.
  bool WaitForConnections(int count, std::chrono::milliseconds limit) const;
  int OpenConnections() const;
  // The close frames that clients sent, in order.
  std::vector<ClientClose> ClientCloses() const;
  bool WaitForClientClose(std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace lumora::testing
