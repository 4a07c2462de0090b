// The bridge's program logic: the read loop over the agent's messages, their dispatch by method,
// tool calls with their cancellation, and the tool list the agent sees. Lives on the bridge's
// I/O thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/agent_transport.h"
#include "bridge/app_client.h"
#include "bridge/app_launcher.h"
#include "bridge/bridge_options.h"
#include "bridge/log.h"
#include "bridge/tool_definition.h"
#include "engine/base/json/json_value.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"

namespace lumora::bridge {

class Program : public std::enable_shared_from_this<Program> {
 public:
  static constexpr std::string_view kNoAnswerText =
      "Lumora did not answer \u2014 is the app running? Start Lumora and try again.";

  Program(core::Executor executor, std::shared_ptr<IAgentTransport> agent,
          std::shared_ptr<AppClient> client, std::shared_ptr<AppLauncher> launcher, const Log& log,
          const BridgeOptions& options);

  // Start-up, the read loop until end of input, and shut-down; throws what ended the loop. Every
  // pause and time limit runs on `clock`.
  static core::Task<void> Main(core::Executor executor, std::unique_ptr<IAgentTransport> transport,
                               const Log& log, BridgeOptions options, core::IClock& clock);

  // Subscribes to the client's events; the client must not outlive the program's use of them.
  void Subscribe();
  // Reads and dispatches until end of input, then cancels every tool call still running.
  core::Task<void> ProcessAgent();
  // Waits until the tool calls have ended; none starts any more.
  core::Task<void> DisposeAsync();

  ToolListPtr CurrentTools() const { return tools_; }

 private:
  using InFlight = std::unordered_map<std::string, std::shared_ptr<core::CancellationSource>>;

  core::Task<void> ReadLoop(std::shared_ptr<InFlight> in_flight);
  core::Task<void> HandleMessage(const std::string& line, const json::JsonValue& message,
                                 const std::shared_ptr<InFlight>& in_flight);
  void CancelInFlight(const std::string& line, const json::JsonValue& message, InFlight& in_flight);
  void DispatchToolCall(json::JsonValue id, std::string key, json::JsonValue message,
                        const std::shared_ptr<InFlight>& in_flight);
  static core::Task<void> RunToolCall(std::shared_ptr<Program> self,
                                      std::shared_ptr<InFlight> in_flight, std::string key,
                                      json::JsonValue id, json::JsonValue message,
                                      std::shared_ptr<core::CancellationSource> source);
  core::Task<void> HandleToolsCall(const json::JsonValue& id, const json::JsonValue& message,
                                   core::CancellationToken token);
  static core::Task<void> RefreshTools(std::shared_ptr<Program> self);
  core::Task<void> Write(std::string message);

  core::Executor executor_;
  std::shared_ptr<IAgentTransport> agent_;
  std::shared_ptr<AppClient> client_;
  std::shared_ptr<AppLauncher> launcher_;
  const Log& log_;
  BridgeOptions options_;
  // Replaced whole, never changed in place; readers take the pointer once per use.
  ToolListPtr tools_;
  core::TaskScope calls_;
};

// Runs the bridge over two descriptors until end of input; the exit status.
int RunBridge(BridgeOptions options, int in_fd, int out_fd, const Log& log, core::IClock& clock);

}  // namespace lumora::bridge
