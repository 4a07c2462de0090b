/*
 * Relays JSON messages between an agent, which sends one per line, and the app the bridge connects
 * to. RunBridge drives a single io_context, on which Main wires the parts together. ReadLoop
 * parses each line and HandleMessage answers it in place, except for tools/call, which runs as a
 * separate task in calls_ so that reading goes on. Those tasks and the loop share a map from
 * request id to cancellation source. The tool list starts as the fallback and is replaced when the
 * app answers a fetch or reports a change. Handlers are subscribed before the client starts, and
 * shutdown goes from program to client to agent transport.
 */
#include "bridge/program.h"

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>

#include "bridge/fallback_tools.h"
#include "bridge/mcp_protocol.h"
#include "bridge/request_id.h"
#include "bridge/serial_write_transport.h"
#include "bridge/stdio_agent_transport.h"
#include "engine/base/json/raw_json.h"
#include "engine/base/runtime/spawn.h"

namespace lumora::bridge {

namespace {

// The value of "name" in a tools/call's params: a string or none; anything else is refused.
std::optional<std::string> ToolName(const json::JsonValue& params) {
  const json::JsonValue* name = params.Find("name");
  // A missing or null name becomes the empty string, so HandleToolsCall goes on to look it up in
  // the list. A name such as 5 gives nullopt instead, which it answers with Invalid Request.
  if (name == nullptr || name->IsNull()) return std::string();
  if (!name->IsString()) return std::nullopt;
  return name->AsString();
}

}  // namespace

// Starts with the fallback list, so tools/list can be answered before the app has ever connected.
// calls_ takes the member executor_, since the parameter has been moved from by then; this relies
// on executor_ being declared before calls_.
Program::Program(core::Executor executor, std::shared_ptr<IAgentTransport> agent,
                 std::shared_ptr<AppClient> client, std::shared_ptr<AppLauncher> launcher,
                 const Log& log, const BridgeOptions& options)
    : executor_(std::move(executor)),
      agent_(std::move(agent)),
      client_(std::move(client)),
      launcher_(std::move(launcher)),
      log_(log),
      options_(options),
      tools_(FallbackTools::List()),
      calls_(executor_) {}

// log and clock are held by reference in the parts created here, so both must outlive this
// coroutine and the tool calls it starts.
core::Task<void> Program::Main(core::Executor executor, std::unique_ptr<IAgentTransport> transport,
                               const Log& log, BridgeOptions options, core::IClock& clock) {
  auto agent = std::make_shared<SerialWriteTransport>(std::move(transport));
  auto client = AppClient::CreateForApp(executor, options.scan, log, clock, options.backoff);
  auto now_ms = [&clock] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch())
        .count();
  };
  auto launcher =
      std::make_shared<AppLauncher>(options.app_path, log, now_ms, options.launch_interval);
  // The program must be owned by a shared_ptr before Subscribe and ProcessAgent run, because they
  // use weak_from_this and shared_from_this. Subscribing ahead of Start means that the first
  // connection already finds its handlers.
  auto program = std::make_shared<Program>(executor, agent, client, launcher, log, options);
  program->Subscribe();
  client->Start();

  // co_await is not allowed inside a catch handler, so the failure is kept here and the
  // asynchronous clean-up runs after the try block.
  std::exception_ptr failure;
  try {
    co_await program->ProcessAgent();
  } catch (const std::exception&) {
    failure = std::current_exception();  // raised again after the clean-up
  }
  // The order follows use: tool calls use the client and the agent, and the client's handlers
  // write to the agent. Each part is therefore disposed before those it depends on.
  co_await program->DisposeAsync();
  co_await client->DisposeAsync();
  co_await agent->DisposeAsync();
  if (failure) std::rethrow_exception(failure);
}

void Program::Subscribe() {
  // The program owns the client, and the client keeps these handlers. A shared_ptr captured here
  // would close a cycle and neither would be freed. Once the program is gone, a handler returns a
  // task that does nothing.
  std::weak_ptr<Program> weak = weak_from_this();
  client_->OnConnected([weak]() -> core::Task<void> {
    auto self = weak.lock();
    if (!self) return []() -> core::Task<void> { co_return; }();
    // The program is passed as a parameter, not captured: parameters are moved into the coroutine
    // frame, while captures live in the temporary lambda, which is gone before a suspended
    // coroutine resumes.
    return [](std::shared_ptr<Program> program) -> core::Task<void> {
      co_await program->client_->SendAsync(McpProtocol::BuildRegister());
      co_await RefreshTools(program);
    }(std::move(self));
  });
  // The list is replaced before the handler returns its task, so that a list the bridge cannot
  // read fails the engine message it came in.
  client_->OnToolsChanged([weak](json::JsonValue payload) -> core::Task<void> {
    auto self = weak.lock();
    if (!self) return []() -> core::Task<void> { co_return; }();
    // A payload without "tools" keeps the current list, yet the agent is still notified. If
    // parsing throws, the assignment has not happened, so the old list stays and no notification
    // goes out.
    if (const json::JsonValue* tools = payload.Find("tools")) {
      self->tools_ = std::make_shared<const ToolList>(McpProtocol::ParseToolList(*tools));
    }
    return [](std::shared_ptr<Program> program) -> core::Task<void> {
      co_await program->Write(McpProtocol::BuildToolsChangedNotification());
    }(std::move(self));
  });
}

core::Task<void> Program::ProcessAgent() {
  auto self = shared_from_this();
  // Shared ownership, because each RunToolCall removes its own entry and may do so after this
  // coroutine has finished.
  auto in_flight = std::make_shared<InFlight>();
  std::exception_ptr failure;
  try {
    co_await ReadLoop(in_flight);
  } catch (const std::exception&) {
    failure = std::current_exception();  // raised again once the calls are cancelled
  }
  // Iterates over a copy: a cancelled call erases its entry from the shared map in RunToolCall,
  // which could otherwise invalidate the iteration.
  const InFlight running = *in_flight;
  for (const auto& [key, source] : running) source->Cancel();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> Program::DisposeAsync() {
  auto self = shared_from_this();
  co_await calls_.DisposeAsync();
}

// Handles one message at a time and awaits its answer before reading the next, so everything
// except tools/call is answered in the order received. An exception out of HandleMessage is logged
// and costs only that message; one from ReadAsync ends the loop.
core::Task<void> Program::ReadLoop(std::shared_ptr<InFlight> in_flight) {
  for (;;) {
    std::optional<AgentLine> line = co_await agent_->ReadAsync({});
    if (!line) co_return;
    // The text is not parsed in this case, so the id is unknown and the error carries a null id.
    if (line->too_long) {
      log_.Line(fmt::format("Message from agent over {} bytes refused", options_.max_line_bytes));
      co_await Write(McpProtocol::BuildError(McpProtocol::NullId(), McpProtocol::kInvalidRequest,
                                             "Invalid Request"));
      continue;
    }
    // Left empty when parsing fails. The error reply has to wait until after the catch handler,
    // where co_await is permitted.
    std::optional<json::JsonValue> message;
    try {
      message = json::JsonValue::Parse(line->text);
    } catch (const json::JsonParseError& e) {
      log_.Line(fmt::format("Unparseable message from agent: {}", e.what()));
    }
    if (!message) {
      co_await Write(
          McpProtocol::BuildError(McpProtocol::NullId(), McpProtocol::kParseError, "Parse error"));
      continue;
    }
    try {
      co_await HandleMessage(line->text, *message, in_flight);
    } catch (const std::exception& e) {
      log_.Line(fmt::format("Error processing message: {}", e.what()));
    }
  }
}

// Takes the raw line beside the parsed message because cancellation compares ids by their source
// text. The references point into ReadLoop's frame and stay valid because it awaits this call.
core::Task<void> Program::HandleMessage(const std::string& line, const json::JsonValue& message,
                                        const std::shared_ptr<InFlight>& in_flight) {
  if (!message.IsObject()) {
    co_await Write(McpProtocol::BuildError(McpProtocol::NullId(), McpProtocol::kInvalidRequest,
                                           "Invalid Request"));
    co_return;
  }
  const json::JsonValue* method_value = message.Find("method");
  const bool has_method = method_value != nullptr && !method_value->IsNull();
  const json::JsonValue* id = message.Find("id");

  // Only an absent id makes a notification. An explicit "id":null is found as a value, so that
  // message is treated as a request and answered with a null id.
  if (id == nullptr) {
    // A notification: never answered.
    if (has_method && method_value->AsString("\"method\"") == "notifications/cancelled") {
      CancelInFlight(line, message, *in_flight);
    }
    co_return;
  }
  if (has_method && !method_value->IsString()) {
    // A request is always answered, also when its method cannot be read.
    co_await Write(McpProtocol::BuildError(*id, McpProtocol::kInvalidRequest, "Invalid Request"));
    co_return;
  }
  // A request with a missing or null method gets the empty string here and falls through to the
  // "Method not found" answer.
  const std::string method = has_method ? method_value->AsString() : std::string();
  if (method == "initialize") {
    co_await Write(McpProtocol::BuildInitialize(*id));
  } else if (method == "tools/list") {
    const ToolListPtr tools = tools_;
    co_await Write(McpProtocol::BuildToolsList(*id, *tools));
  } else if (method == "ping") {
    co_await Write(McpProtocol::BuildEmptyResult(*id));
  } else if (method == "tools/call") {
    // The key is the id as written in the line: 5 gives the key 5, and "5" gives the key with its
    // quotes, so a number and a string never meet in the map.
    std::string key(json::RawMemberText(line, "id").value_or(""));
    DispatchToolCall(*id, std::move(key), message, in_flight);
  } else {
    co_await Write(
        McpProtocol::BuildError(*id, McpProtocol::kMethodNotFound, "Method not found: " + method));
  }
}

// The parsed message checks the shape; the raw text supplies the key in the same form as for
// tools/call. An id that is unknown or already finished is ignored. The entry is left in place,
// since RunToolCall removes it.
void Program::CancelInFlight(const std::string& line, const json::JsonValue& message,
                             InFlight& in_flight) {
  const json::JsonValue* params = message.Find("params");
  if (params == nullptr || !params->IsObject() || params->Find("requestId") == nullptr) return;
  const auto raw_params = json::RawMemberText(line, "params");
  if (!raw_params) return;
  const auto key = json::RawMemberText(*raw_params, "requestId");
  if (!key) return;
  auto it = in_flight.find(std::string(*key));
  if (it != in_flight.end()) it->second->Cancel();
}

// Not a coroutine: it starts the call and returns, so the loop can read further calls and
// cancellations meanwhile. id, key and message are passed by value because the loop's own copies
// end with its iteration.
void Program::DispatchToolCall(json::JsonValue id, std::string key, json::JsonValue message,
                               const std::shared_ptr<InFlight>& in_flight) {
  // Linked to the scope's token, so the call can be stopped singly or together with the whole
  // scope. The entry is stored before Start; otherwise a call that ended at once would look for it
  // too early and leave it behind.
  auto source = std::make_shared<core::CancellationSource>(
      core::CancellationSource::Linked({calls_.Token()}));
  (*in_flight)[key] = source;
  calls_.Start(LogFailure(RunToolCall(shared_from_this(), in_flight, std::move(key), std::move(id),
                                      std::move(message), source),
                          log_, "Error processing tools/call: "),
               "tools/call");
}

// Static, with everything by value or shared_ptr: the coroutine frame then owns what
// HandleToolsCall only borrows by reference, and keeps the program alive. Cancellation at end of
// input arrives here in the same way as a cancellation notice, and neither writes a result.
core::Task<void> Program::RunToolCall(std::shared_ptr<Program> self,
                                      std::shared_ptr<InFlight> in_flight, std::string key,
                                      json::JsonValue id, json::JsonValue message,
                                      std::shared_ptr<core::CancellationSource> source) {
  try {
    co_await self->HandleToolsCall(id, message, source->Token());
  } catch (const core::OperationCanceled&) {
    self->log_.Line(fmt::format("Tool call {} cancelled by the client", key));
  } catch (const std::exception& e) {
    self->log_.Line(fmt::format("Error processing tools/call: {}", e.what()));
  }
  // A later call with the same id keeps its own entry.
  auto it = in_flight->find(key);
  // If a second call reuses id 7 while the first runs, the map holds the second source. The first
  // call then finds a different pointer and leaves the entry alone.
  if (it != in_flight->end() && it->second == source) in_flight->erase(it);
}

core::Task<void> Program::HandleToolsCall(const json::JsonValue& id, const json::JsonValue& message,
                                          core::CancellationToken token) {
  std::string name;
  const json::JsonValue* arguments = nullptr;
  if (const json::JsonValue* params = message.Find("params")) {
    // Stays empty when params is not an object, so that case is refused together with an
    // unreadable name. Absent params skip this block and leave the name empty.
    std::optional<std::string> read_name;
    if (params->IsObject()) read_name = ToolName(*params);
    if (!read_name) {
      // Answered rather than dropped: the agent would wait for it forever.
      co_await Write(McpProtocol::BuildError(id, McpProtocol::kInvalidRequest, "Invalid Request"));
      co_return;
    }
    name = std::move(*read_name);
    arguments = params->Find("arguments");
    // Arguments of another type, such as an array, are treated as absent and the call still goes
    // out. The pointer refers into message, which RunToolCall keeps alive.
    if (arguments != nullptr && !arguments->IsObject()) arguments = nullptr;
  }

  // Holding the pointer keeps this list alive while `tool` points into it, even if a change from
  // the app replaces tools_.
  const ToolListPtr tools = tools_;
  const ToolDefinition* tool = nullptr;
  for (const auto& candidate : *tools) {
    if (candidate.name == name) {
      tool = &candidate;
      break;
    }
  }
  if (tool == nullptr) {
    co_await Write(McpProtocol::BuildToolResult(id, false, "Unknown tool: " + name));
    co_return;
  }

  // A launch is tried only for a known tool. The request below is made either way and can still be
  // served if the app connects within call_limit.
  if (!client_->IsConnected()) launcher_->TryLaunch();

  const std::string request_id = NewRequestId();
  std::optional<json::JsonValue> answer =
      co_await client_->RequestAsync(McpProtocol::BuildInvoke(request_id, tool->id, arguments),
                                     request_id, options_.call_limit, token);
  // Checked before the answer is looked at, so a cancelled call ends without a result instead of
  // reporting that the app did not answer.
  token.ThrowIfCancellationRequested();
  if (!answer) {
    co_await Write(McpProtocol::BuildToolResult(id, false, kNoAnswerText));
    co_return;
  }

  bool success = false;
  std::string text;
  // Carries the error text out of the catch handler, so that the reply can be awaited afterwards.
  std::optional<std::string> unreadable;
  try {
    const json::JsonValue* success_value = answer->Find("success");
    const json::JsonValue* message_value = answer->Find("message");
    if (success_value == nullptr) throw json::JsonError("the answer has no \"success\"");
    if (message_value == nullptr) throw json::JsonError("the answer has no \"message\"");
    success = success_value->AsBool("\"success\"");
    if (!message_value->IsNull()) text = message_value->AsString("\"message\"");
  } catch (const json::JsonError& e) {
    unreadable = e.what();
  }
  if (unreadable) {
    // Answered as a failed call: without an answer the agent would wait for it forever.
    log_.Line(fmt::format("Error processing tools/call: {}", *unreadable));
    co_await Write(McpProtocol::BuildToolResult(
        id, false, "Lumora sent an answer the bridge cannot read: " + *unreadable));
    co_return;
  }
  co_await Write(McpProtocol::BuildToolResult(id, success, text));
}

// Parses before assigning, so a list that cannot be read leaves the old one in place. No answer,
// or an answer without "tools", also keeps it and ends at the log line.
core::Task<void> Program::RefreshTools(std::shared_ptr<Program> self) {
  const std::string request_id = NewRequestId();
  std::optional<json::JsonValue> answer = co_await self->client_->RequestAsync(
      McpProtocol::BuildGetTools(request_id), request_id, self->options_.tools_limit, {});
  if (answer) {
    if (const json::JsonValue* tools = answer->Find("tools")) {
      self->tools_ = std::make_shared<const ToolList>(McpProtocol::ParseToolList(*tools));
      co_return;
    }
  }
  self->log_.Line("Timeout fetching tools from Lumora");
}

// Shared by the read loop, the client's handlers and the running tool calls. It takes no
// cancellation token, so a result that has reached this point is no longer held back by a
// cancellation.
core::Task<void> Program::Write(std::string message) {
  co_await agent_->WriteAsync(std::move(message), {});
}

int RunBridge(BridgeOptions options, int in_fd, int out_fd, const Log& log, core::IClock& clock) {
  boost::asio::io_context io(1);
  bool finished = false;
  int status = 0;
  // Reads max_line_bytes before options is moved into Main below.
  auto transport = std::make_unique<StdioAgentTransport>(in_fd, out_fd, options.max_line_bytes);
  core::Spawn(
      io.get_executor(),
      Program::Main(io.get_executor(), std::move(transport), log, std::move(options), clock),
      [&](std::exception_ptr error) {
        finished = true;
        if (!error) return;
        status = 1;
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          log.Line(fmt::format("Bridge stopped by a failure: {}", e.what()));
        }
      });
  // Handlers run on this thread only, so finished and status need no locking. The completion
  // callback sets both.
  while (!finished && io.run_one() > 0) {
  }
  // Cancelled calls get a moment to log their end; nothing else is waited for.
  const auto drain_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The two seconds are measured on the real clock, so the drain is bounded even when `clock` is a
  // virtual one that nobody advances. It ends sooner once the context has run out of work.
  while (!io.stopped() && std::chrono::steady_clock::now() < drain_until) {
    io.run_one_for(std::chrono::milliseconds(50));
  }
  return status;
}

}  // namespace lumora::bridge
