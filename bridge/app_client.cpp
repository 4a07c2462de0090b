#include "bridge/app_client.h"

#include <fmt/format.h>

#include <algorithm>

#include "bridge/sleep.h"
#include "bridge/spawn_logged.h"
#include "bridge/web_socket_channel.h"

namespace lumora::bridge {

AppClient::AppClient(boost::asio::any_io_executor executor, Connector connector, const Log& log,
                     Backoff backoff)
    : executor_(std::move(executor)),
      connector_(std::move(connector)),
      log_(log),
      backoff_(std::move(backoff)),
      connection_signal_(std::make_shared<Completion<>>(executor_)) {}

std::shared_ptr<AppClient> AppClient::CreateForApp(boost::asio::any_io_executor executor,
                                                   ScanOptions scan, const Log& log,
                                                   Backoff backoff) {
  auto connector = [executor, scan, &log](CancelToken token) {
    return ScanForApp(executor, scan, log, std::move(token));
  };
  return std::make_shared<AppClient>(executor, std::move(connector), log, std::move(backoff));
}

boost::asio::awaitable<std::shared_ptr<IMcpChannel>> AppClient::ScanForApp(
    boost::asio::any_io_executor executor, ScanOptions scan, const Log& log, CancelToken token) {
  for (int i = 0; i < scan.port_count; ++i) {
    if (token.IsCancelled()) co_return nullptr;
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
  const int doublings = std::clamp(failed_scans - 1, 0, 4);
  return std::min(std::chrono::milliseconds(250 << doublings), std::chrono::milliseconds(3000));
}

void AppClient::Start() {
  loop_ended_ = std::make_shared<Completion<>>(executor_);
  boost::asio::co_spawn(
      executor_, ConnectionLoop(), [self = shared_from_this()](std::exception_ptr error) {
        if (error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            self->log_.Line(fmt::format("App connection loop failed: {}", e.what()));
          }
        }
        self->loop_ended_->TrySet();
      });
}

boost::asio::awaitable<void> AppClient::ConnectionLoop() {
  auto self = shared_from_this();
  const CancelToken token = disposal_.Token();
  int failed_scans = 0;
  while (!token.IsCancelled() && !stopping_) {
    std::shared_ptr<IMcpChannel> channel;
    try {
      channel = co_await connector_(token);
    } catch (const Canceled&) {
      break;
    } catch (const std::exception& e) {
      log_.Line(fmt::format("App connect error: {}", e.what()));
    }
    if (!channel) {
      ++failed_scans;
      try {
        co_await Sleep(executor_, backoff_(failed_scans), token);
      } catch (const Canceled&) {
        break;
      }
      continue;
    }
    failed_scans = 0;
    channel_ = channel;
    connection_signal_->TrySet();
    if (connected_) {
      SpawnLogged(executor_, InvokeConnectedAsync(), log_, "App connected-handler failed: ");
    }
    co_await ReceiveLoop(channel);
    channel_.reset();
    connection_signal_ = std::make_shared<Completion<>>(executor_);
    co_await channel->DisposeAsync();
  }
}

boost::asio::awaitable<void> AppClient::ReceiveLoop(std::shared_ptr<IMcpChannel> channel) {
  const CancelToken token = disposal_.Token();
  while (!token.IsCancelled()) {
    std::optional<std::string> message;
    try {
      message = co_await channel->ReceiveAsync(token);
    } catch (const Canceled&) {
      co_return;
    }
    if (!message) co_return;
    try {
      Dispatch(*message);
    } catch (const std::exception& e) {
      log_.Line(fmt::format("Error processing WebSocket message: {}", e.what()));
    }
  }
}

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
    SpawnLogged(executor_, tools_changed_(*payload), log_, "App tools-changed handler failed: ");
  }
}

void AppClient::CompletePending(const json::JsonValue& payload) {
  payload.AsObject("\"payload\"");
  const json::JsonValue* id = payload.Find("requestId");
  if (id == nullptr || id->IsNull()) return;  // the empty id matches no request
  const std::string& key = id->AsString("\"requestId\"");
  auto it = pending_.find(key);
  if (it == pending_.end()) return;  // nobody waits for it any more
  auto completion = std::move(it->second);
  pending_.erase(it);
  completion->TrySet(payload);
}

boost::asio::awaitable<std::shared_ptr<IMcpChannel>> AppClient::GetChannelAsync(CancelToken token) {
  for (;;) {
    if (channel_) co_return channel_;
    auto signal = connection_signal_;
    try {
      co_await signal->Wait(token);
    } catch (const Canceled&) {
      co_return nullptr;
    }
  }
}

boost::asio::awaitable<std::optional<json::JsonValue>> AppClient::RequestAsync(
    std::string message, std::string request_id, std::chrono::steady_clock::duration limit,
    CancelToken token) {
  auto self = shared_from_this();
  auto linked = CancelSource::Linked({disposal_.Token(), token});
  linked.CancelAfter(executor_, limit);
  const CancelToken request_token = linked.Token();

  auto channel = co_await GetChannelAsync(request_token);
  if (!channel) co_return std::nullopt;

  auto completion = std::make_shared<Completion<json::JsonValue>>(executor_);
  pending_[request_id] = completion;
  // Failures end here as "no answer": the caller turns that into its own result.
  try {
    co_await channel->SendAsync(std::move(message), request_token);
    co_return co_await completion->Wait(request_token);
  } catch (const Canceled&) {
  } catch (const boost::system::system_error&) {
  }
  auto it = pending_.find(request_id);
  if (it != pending_.end() && it->second == completion) pending_.erase(it);
  co_return std::nullopt;
}

boost::asio::awaitable<void> AppClient::SendAsync(std::string message) {
  auto self = shared_from_this();
  auto channel = channel_;
  if (!channel) co_return;
  try {
    co_await channel->SendAsync(std::move(message), disposal_.Token());
  } catch (const Canceled&) {
    // Shutting down: nothing left to send it for.
  } catch (const std::exception& e) {
    log_.Line(fmt::format("App send failed (will reconnect): {}", e.what()));
  }
}

boost::asio::awaitable<void> AppClient::InvokeConnectedAsync() {
  auto self = shared_from_this();
  try {
    co_await connected_();
  } catch (const std::exception& e) {
    log_.Line(fmt::format("App connected-handler failed: {}", e.what()));
  }
}

boost::asio::awaitable<void> AppClient::DisposeAsync() {
  auto self = shared_from_this();
  // The close handshake goes first, while the receive loop still reads the engine's answer to it;
  // cancelling first would abort the connection without a close.
  stopping_ = true;
  if (auto channel = channel_) co_await channel->DisposeAsync();
  disposal_.Cancel();
  if (loop_ended_) co_await loop_ended_->Wait({});
}

}  // namespace lumora::bridge
