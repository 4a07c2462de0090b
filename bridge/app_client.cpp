/*
 * Keeps one channel to the engine open for as long as the client runs and lets requests share it.
 * Start launches a loop that asks the connector for a channel, publishes it in channel_ and reads
 * it until it ends, then begins again. A request that comes before a connection waits on
 * connection_signal_; once sent, it waits on a completion stored in pending_ under its id, which
 * the receive loop fulfils. No lock guards this state, so calls and handlers must all run on the
 * executor's one thread.
 */
#include "bridge/app_client.h"

#include <fmt/format.h>

#include <algorithm>

#include "bridge/web_socket_channel.h"
#include "engine/base/runtime/delay.h"

namespace lumora::bridge {

AppClient::AppClient(core::Executor executor, Connector connector, const Log& log,
                     core::IClock& clock, Backoff backoff)
    : executor_(std::move(executor)),
      connector_(std::move(connector)),
      log_(log),
      clock_(clock),
      backoff_(std::move(backoff)),
      tasks_(executor_) {}

std::shared_ptr<AppClient> AppClient::CreateForApp(core::Executor executor, ScanOptions scan,
                                                   const Log& log, core::IClock& clock,
                                                   Backoff backoff) {
  // The log is captured by reference and must outlive the client; executor and scan are copies,
  // because the connector runs again for each connection.
  auto connector = [executor, scan, &log](core::CancellationToken token) {
    return ScanForApp(executor, scan, log, std::move(token));
  };
  return std::make_shared<AppClient>(executor, std::move(connector), log, clock,
                                     std::move(backoff));
}

core::Task<std::shared_ptr<IMcpChannel>> AppClient::ScanForApp(core::Executor executor,
                                                               ScanOptions scan, const Log& log,
                                                               core::CancellationToken token) {
  for (int i = 0; i < scan.port_count; ++i) {
    // A cancelled connect looks like a refused one below, so without this check a cancelled scan
    // would still try the remaining ports.
    if (token.IsCancellationRequested()) co_return nullptr;
    const auto port = static_cast<std::uint16_t>(scan.first_port + i);
    auto stream = co_await WebSocketChannel::ConnectAsync(executor, port, scan.port_limit,
                                                          scan.max_message_bytes, token);
    if (!stream) continue;  // refused, too slow or cancelled: silently the next port
    log.Line(fmt::format("Connected to Lumora on port {}", port));
    co_return std::make_shared<WebSocketChannel>(std::move(stream), log, scan.max_message_bytes,
                                                 scan.close_limit);
  }
  co_return nullptr;
}

std::chrono::steady_clock::duration AppClient::DefaultBackoff(int failed_scans) {
  // The clamp bounds the shift, so a large count cannot overflow it: 1 gives 250 << 0 = 250, 4
  // gives 2000, and from 5 on 250 << 4 = 4000 is cut to 3000.
  const int doublings = std::clamp(failed_scans - 1, 0, 4);
  return std::min(std::chrono::milliseconds(250 << doublings), std::chrono::milliseconds(3000));
}

void AppClient::Start() {
  // The loop holds a shared pointer to the client, so the client must already be owned by one, and
  // dropping the outside pointers does not end the loop; DisposeAsync does.
  tasks_.Start(RunConnectionLoop(shared_from_this()), "App connection loop");
}

core::Task<void> AppClient::RunConnectionLoop(std::shared_ptr<AppClient> self) {
  try {
    co_await self->ConnectionLoop();
  } catch (const std::exception& e) {
    self->log_.Line(fmt::format("App connection loop failed: {}", e.what()));
  }
}

core::Task<void> AppClient::ConnectionLoop() {
  const core::CancellationToken token = tasks_.Token();
  int failed_scans = 0;
  // stopping_ is needed beside the token: DisposeAsync closes the channel before it cancels, and
  // in between the loop would otherwise connect again.
  while (!token.IsCancellationRequested() && !stopping_) {
    std::shared_ptr<IMcpChannel> channel;
    try {
      channel = co_await connector_(token);
    } catch (const core::OperationCanceled&) {
      break;
    } catch (const std::exception& e) {
      log_.Line(fmt::format("App connect error: {}", e.what()));
    }
    // A connector that threw and one that found nothing both arrive here and count as one failed
    // scan.
    if (!channel) {
      ++failed_scans;
      if (!co_await core::TryDelay(clock_, backoff_(failed_scans), token)) break;
      continue;
    }
    failed_scans = 0;
    // Set before the signal, since the requests it wakes read channel_ again.
    channel_ = channel;
    connection_signal_.TrySetResult();
    // Runs as a task of its own, so the handler may await requests whose answers only the receive
    // loop below can deliver.
    if (connected_) tasks_.Start(InvokeConnected(shared_from_this()), "App connected-handler");
    co_await ReceiveLoop(channel);
    // Cleared before the dispose is awaited, so requests made meanwhile wait for the next
    // connection. The signal is replaced because a completed one would let them through with no
    // channel.
    channel_.reset();
    connection_signal_ = core::Completion<>();
    co_await channel->DisposeAsync();
  }
}

core::Task<void> AppClient::ReceiveLoop(std::shared_ptr<IMcpChannel> channel) {
  const core::CancellationToken token = tasks_.Token();
  while (!token.IsCancellationRequested()) {
    std::optional<std::string> message;
    try {
      message = co_await channel->ReceiveAsync(token);
    } catch (const core::OperationCanceled&) {
      co_return;
    }
    if (!message) co_return;
    // Caught for each message, so an unreadable one is logged and the connection goes on.
    try {
      Dispatch(*message);
    } catch (const std::exception& e) {
      log_.Line(fmt::format("Error processing WebSocket message: {}", e.what()));
    }
  }
}

// Throws on malformed messages, which ReceiveLoop logs; a missing or unknown event name is
// ignored.
void AppClient::Dispatch(const std::string& message) {
  const json::JsonValue root = json::JsonValue::Parse(message);
  root.AsObject("an engine message");
  const json::JsonValue* event = root.Find("event");
  if (event == nullptr) return;
  const std::string& name = event->AsString("\"event\"");
  if (name == "mcpToolList" || name == "mcpInvokeResult") {
    const json::JsonValue* payload = root.Find("payload");
    if (payload == nullptr) throw json::JsonError(fmt::format("{} without \"payload\"", name));
    CompletePending(*payload);
  } else if (name == "mcpToolsChanged") {
    if (!tools_changed_) return;
    const json::JsonValue* payload = root.Find("payload");
    if (payload == nullptr) throw json::JsonError(fmt::format("{} without \"payload\"", name));
    tasks_.Start(LogFailure(tools_changed_(*payload), log_, "App tools-changed handler failed: "),
                 "App tools-changed handler");
  }
}

void AppClient::CompletePending(const json::JsonValue& payload) {
  payload.AsObject("\"payload\"");
  const json::JsonValue* id = payload.Find("requestId");
  if (id == nullptr || id->IsNull()) return;  // the empty id matches no request
  const std::string& key = id->AsString("\"requestId\"");
  auto it = pending_.find(key);
  if (it == pending_.end()) return;  // nobody waits for it any more
  // Taken out of the map before it is completed, so a second answer with the same id finds nothing
  // and is dropped.
  const core::Completion<json::JsonValue> completion = std::move(it->second);
  pending_.erase(it);
  completion.TrySetResult(payload);
}

core::Task<std::shared_ptr<IMcpChannel>> AppClient::GetChannelAsync(core::CancellationToken token) {
  // Loops because the connection may be gone again by the time a woken waiter runs. The local copy
  // of the signal stays valid when ConnectionLoop replaces the member.
  for (;;) {
    if (channel_) co_return channel_;
    const core::Completion<> signal = connection_signal_;
    try {
      co_await signal.Wait(token);
    } catch (const core::OperationCanceled&) {
      co_return nullptr;
    }
  }
}

core::Task<std::optional<json::JsonValue>> AppClient::RequestAsync(std::string message,
                                                                   std::string request_id,
                                                                   core::Duration limit,
                                                                   core::CancellationToken token) {
  auto self = shared_from_this();
  // Disposal, the caller's token and the limit all cancel this one token, which covers the wait
  // for a connection, the send and the wait for the answer together.
  const auto linked = core::CancellationSource::Linked({tasks_.Token(), token});
  linked.CancelAfter(clock_, limit);
  const core::CancellationToken request_token = linked.Token();

  auto channel = co_await GetChannelAsync(request_token);
  if (!channel) co_return std::nullopt;

  const core::Completion<json::JsonValue> completion;
  // Registered before the send, as the answer may arrive while the send is still suspended. Losing
  // the connection does not complete the entry; the request then waits until its token is
  // cancelled.
  pending_.insert_or_assign(request_id, completion);
  // Failures end here as "no answer": the caller turns that into its own result.
  try {
    co_await channel->SendAsync(std::move(message), request_token);
    co_return co_await completion.Wait(request_token);
  } catch (const core::OperationCanceled&) {
  } catch (const boost::system::system_error&) {
  }
  auto it = pending_.find(request_id);
  // A later request with the same id may have replaced the entry; only this request's own is
  // removed.
  if (it != pending_.end() && it->second.SameAs(completion)) pending_.erase(it);
  co_return std::nullopt;
}

core::Task<void> AppClient::SendAsync(std::string message) {
  auto self = shared_from_this();
  // The local copy keeps the channel alive during the send, even if the loop resets channel_.
  auto channel = channel_;
  if (!channel) co_return;
  try {
    co_await channel->SendAsync(std::move(message), tasks_.Token());
  } catch (const core::OperationCanceled&) {
    // Shutting down: nothing left to send it for.
  } catch (const std::exception& e) {
    log_.Line(fmt::format("App send failed (will reconnect): {}", e.what()));
  }
}

core::Task<void> AppClient::InvokeConnected(std::shared_ptr<AppClient> self) {
  try {
    co_await self->connected_();
  } catch (const std::exception& e) {
    self->log_.Line(fmt::format("App connected-handler failed: {}", e.what()));
  }
}

core::Task<void> AppClient::DisposeAsync() {
  auto self = shared_from_this();
  // The close handshake goes first, while the receive loop still reads the engine's answer to it;
  // cancelling first would abort the connection without a close.
  stopping_ = true;
  // ConnectionLoop disposes the same channel once its receive ends, so a channel must accept
  // DisposeAsync from both places.
  if (auto channel = channel_) co_await channel->DisposeAsync();
  co_await tasks_.DisposeAsync();
}

}  // namespace lumora::bridge
