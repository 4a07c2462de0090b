/*
 * Opens a WebSocket to Home Assistant, signs in, and then runs numbered commands over it. Sign-in
 * reads its messages directly; after that ReceiveLoopAsync is the sole reader and Dispatch hands
 * results to pending_ and events to subscriptions_, both keyed by command id. mu_ guards these
 * maps and the closing error, and it is released before completions or handlers run. When the loop
 * ends, the error is recorded first and the waiting commands are failed second, so that a command
 * starting at that moment cannot be left waiting.
 */
#include "engine/lights/homeassistant/ha_web_socket_session.h"

#include <boost/json.hpp>
#include <limits>

#include "engine/base/json/json_reader.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "engine/lights/kit/connection_open.h"

namespace lumora::homeassistant {

namespace {

// Gives a server's close one fixed message while keeping its code and reason, so callers can still
// tell why it closed.
std::exception_ptr ClosedByServer(const net::WebSocketError& close) {
  return std::make_exception_ptr(net::WebSocketError(net::WebSocketErrorKind::kClosed,
                                                     "Home Assistant closed the connection.",
                                                     close.CloseCode(), close.CloseReason()));
}

// An id outside 32 bits counts as none instead of being cut down: 4294967299 is 2^32 + 3 and would
// otherwise be taken for command 3.
std::optional<std::int32_t> IdOf(const boost::json::object& o) {
  const auto* v = o.if_contains("id");
  if (v == nullptr) return std::nullopt;
  if (v->is_int64()) {
    const std::int64_t id = v->get_int64();
    if (id >= std::numeric_limits<std::int32_t>::min() &&
        id <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(id);
    }
  } else if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(
                                                      std::numeric_limits<std::int32_t>::max())) {
    return static_cast<std::int32_t>(v->get_uint64());
  }
  return std::nullopt;
}

// A message that is no object has no type, and an empty optional equals no literal. SignInAsync
// relies on this: once its type check has passed, get_object() is valid.
std::optional<std::string> Type(const boost::json::value& message) {
  if (!message.is_object()) return std::nullopt;
  return HaProtocol::StringMember(message.get_object(), "type");
}

// The members of a light service call after "id" and "type".
void WriteCall(json::JsonWriter& w, const HaLightCall& call) {
  w.Key("domain").String("light");
  w.Key("service").String(call.On ? "turn_on" : "turn_off");
  w.Key("target").BeginObject().Key("entity_id").String(call.EntityId).EndObject();
  w.Key("service_data").BeginObject();
  // An off call leaves out brightness, colour temperature and colour even when they are set. Off
  // with Brightness 80 and Transition 0.1 writes only the transition, which applies in both
  // directions.
  if (call.On) {
    if (call.Brightness) w.Key("brightness").Integer(*call.Brightness);
    if (call.Kelvin) w.Key("color_temp_kelvin").Integer(*call.Kelvin);
    if (call.Rgb) {
      w.Key("rgb_color")
          .BeginArray()
          .Integer(call.Rgb->Red)
          .Integer(call.Rgb->Green)
          .Integer(call.Rgb->Blue)
          .EndArray();
    }
  }
  if (call.Transition) w.Key("transition").Number(*call.Transition);
  w.EndObject();
}

}  // namespace

// clock_ and scope_ are built from environment_, not from the parameter, which has been moved from
// by then. This needs environment_ to stay declared before them in the class.
HaWebSocketSession::HaWebSocketSession(std::shared_ptr<net::WebSocketClient> socket,
                                       HaSessionEnvironment environment)
    : socket_(std::move(socket)),
      environment_(std::move(environment)),
      clock_(*environment_.clock),
      scope_(environment_.executor) {}

HaWebSocketSession::~HaWebSocketSession() = default;

std::optional<HaVersion> HaWebSocketSession::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

std::string HaWebSocketSession::LocationName() const {
  std::lock_guard lock(mu_);
  return location_name_;
}

core::Task<std::shared_ptr<HaWebSocketSession>> HaWebSocketSession::ConnectAsync(
    std::string url, std::string access_token, core::CancellationToken token,
    HaSessionEnvironment environment) {
  // Checked first because the clock is dereferenced below and again in the constructor.
  if (environment.clock == nullptr) throw std::invalid_argument("clock");
  // A malformed address throws HaFormatError here, before any connection is tried.
  const std::string address = HaUrl::WebSocket(url);
  std::shared_ptr<net::WebSocketClient> socket;
  try {
    socket = co_await net::WebSocketClient::ConnectAsync(
        address, environment.websocket, environment.executor, *environment.clock, token);
  } catch (const net::WebSocketError& e) {
    if (e.Kind() == net::WebSocketErrorKind::kCertificateUntrusted) {
      throw HaConnectException(url +
                                   " has a certificate this device does not trust. Use its http:// "
                                   "address, or one with a trusted certificate.",
                               std::current_exception());
    }
    throw HaConnectException("Couldn't reach Home Assistant at " + url +
                                 ". Check the address, and that it is on this network.",
                             std::current_exception());
  }
  // The constructor is private, so make_shared cannot reach it. The session must already be owned
  // by a shared_ptr when SignInAsync runs, since that calls shared_from_this().
  std::shared_ptr<HaWebSocketSession> session(
      new HaWebSocketSession(std::move(socket), std::move(environment)));
  co_return co_await lights::kit::OpenOrDisposeAsync(
      session, session->SignInAsync(url, std::move(access_token), token));
}

// Expects auth_required, sends the token, expects auth_ok, and only then starts the receive loop.
// The sign-in messages are matched by type, not by id, and Dispatch drops whatever has no id, so
// the loop must not read them.
core::Task<void> HaWebSocketSession::SignInAsync(std::string url, std::string access_token,
                                                 core::CancellationToken token) {
  std::optional<HaVersion> version;
  {
    const boost::json::value first = co_await ReceiveAsync(token);
    if (Type(first) != "auth_required")
      throw HaConnectException(url + " is not a Home Assistant server.");
    version = HaProtocol::ParseVersion(HaProtocol::StringMember(first.get_object(), "ha_version"));
  }
  {
    std::lock_guard lock(mu_);
    version_ = version;
  }
  co_await SendAsync(
      [&access_token](json::JsonWriter& w) {
        w.Key("type").String("auth");
        w.Key("access_token").String(access_token);
      },
      token);
  {
    const boost::json::value answer = co_await ReceiveAsync(token);
    const auto type = Type(answer);
    if (type == "auth_invalid") throw HaUnauthorisedException();
    if (type != "auth_ok") throw HaConnectException(url + " answered sign-in unexpectedly.");
  }
  // Tested after auth_ok, so a wrong token on an old server is reported as a wrong token. The
  // message dereferences version, so IsTooOld must be false when there is none.
  if (HaProtocol::IsTooOld(version)) {
    throw HaConnectException("This Home Assistant is version " + version->ToString() +
                                 ". Update it to " + HaProtocol::kMinimumVersion.ToString() +
                                 " or later.",
                             nullptr, version);
  }
  {
    std::lock_guard lock(mu_);
    loop_started_ = true;
  }
  // The loop has to run before get_config is sent, because that answer arrives through Dispatch.
  // The shared pointer passed in keeps the session alive for as long as the loop runs.
  scope_.Start(ReceiveLoopAsync(shared_from_this()), "Home Assistant receive loop");
  const boost::json::value config = co_await CommandAsync("get_config", {}, token);
  if (!config.is_object())
    throw HaInvalidOperation("Home Assistant answered get_config without a result object.");
  std::string name =
      HaProtocol::StringMember(config.get_object(), "location_name").value_or(std::string());
  std::lock_guard lock(mu_);
  location_name_ = name.empty() ? "Home Assistant" : std::move(name);
}

core::Task<void> HaWebSocketSession::SendAsync(MemberWriter members,
                                               core::CancellationToken token) {
  json::JsonWriter writer;
  writer.BeginObject();
  if (members) members(writer);
  writer.EndObject();
  std::string text = writer.Take();
  // A send stops when either the caller's token or the session's lifetime is cancelled.
  const auto linked = core::CancellationSource::Linked({token, lifetime_.Token()});
  co_await socket_->SendAsync(std::move(text), true, linked.Token());
}

core::Task<boost::json::value> HaWebSocketSession::ReceiveAsync(core::CancellationToken token) {
  net::WebSocketMessage message;
  try {
    message = co_await socket_->ReceiveAsync(token);
  } catch (const net::WebSocketError& e) {
    // Only a close is reworded; other kinds, such as kMessageTooLarge, go on unchanged.
    if (e.Kind() == net::WebSocketErrorKind::kClosed) std::rethrow_exception(ClosedByServer(e));
    throw;
  }
  co_return json::Parse(message.data);
}

// The loop has no normal exit, so failure is set whenever the code after it runs. An exception
// from a subscription's handler also lands here and ends the session.
core::Task<void> HaWebSocketSession::ReceiveLoopAsync(std::shared_ptr<HaWebSocketSession> self) {
  std::exception_ptr failure;
  try {
    const core::CancellationToken lifetime = self->lifetime_.Token();
    for (;;) {
      const boost::json::value message = co_await self->ReceiveAsync(lifetime);
      self->Dispatch(message);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // EndClosed must come before FailPending. A command added too late for FailPending's copy then
  // finds closed_error_ set and fails itself.
  self->EndClosed(failure);
  self->FailPending(failure);
}

void HaWebSocketSession::EndClosed(std::exception_ptr error) {
  {
    std::lock_guard lock(mu_);
    // The first error wins. When the loop has already stored why it ended, a later DisposeAsync
    // does not replace that.
    if (!closed_error_) closed_error_ = error;
    error = closed_error_;
  }
  closed_.TrySetException(error);
}

void HaWebSocketSession::FailPending(std::exception_ptr error) {
  std::vector<core::Completion<boost::json::value>> waiting;
  {
    std::lock_guard lock(mu_);
    // Completions are copied under the lock and failed outside it, since a woken command takes mu_
    // again to remove its entry. The entries stay in the map for that reason.
    for (auto& [id, completion] : pending_) waiting.push_back(completion);
  }
  for (auto& c : waiting) c.TrySetException(error);
}

void HaWebSocketSession::Dispatch(const boost::json::value& message) {
  if (!message.is_object()) return;
  const auto& o = message.get_object();
  const auto id = IdOf(o);
  if (!id) return;
  const auto type = Type(message);
  if (type == "result") {
    std::optional<core::Completion<boost::json::value>> waiter;
    {
      std::lock_guard lock(mu_);
      const auto it = pending_.find(*id);
      // The command has already given up, for instance at its time limit, so a late answer is
      // dropped.
      if (it == pending_.end()) return;
      waiter = it->second;
    }
    const auto* success = o.if_contains("success");
    // A missing or non-boolean "success" counts as failure. If "error" is missing too, code and
    // text stay empty and the exception reads ": ".
    if (success != nullptr && success->is_bool() && success->get_bool()) {
      const auto* result = o.if_contains("result");
      waiter->TrySetResult(result != nullptr ? *result : boost::json::value());
      return;
    }
    std::string code;
    std::string text;
    if (const auto* error = o.if_contains("error"); error != nullptr && error->is_object()) {
      code = HaProtocol::StringMember(error->get_object(), "code").value_or(std::string());
      text = HaProtocol::StringMember(error->get_object(), "message").value_or(std::string());
    }
    {
      std::lock_guard lock(mu_);
      // A refused subscription gets no events, so its handler is dropped before the caller learns
      // of the refusal.
      subscriptions_.erase(*id);
    }
    waiter->TrySetException(std::make_exception_ptr(HaCommandException(code, text)));
  } else if (type == "event") {
    EventHandler handler;
    {
      std::lock_guard lock(mu_);
      const auto it = subscriptions_.find(*id);
      if (it == subscriptions_.end()) return;
      // The handler is copied and called without the lock, so it may use the session's locking
      // methods without deadlock. It runs on the receive loop, and later messages wait until it
      // returns.
      handler = it->second;
    }
    if (const auto* event = o.if_contains("event"); event != nullptr) handler(*event);
  }
}

core::Task<boost::json::value> HaWebSocketSession::CommandAsync(std::string type,
                                                                MemberWriter members,
                                                                core::CancellationToken token,
                                                                EventHandler on_event) {
  // Ids start at 1, which SignInAsync's get_config takes.
  const std::int32_t id = ++last_id_;
  core::Completion<boost::json::value> result;
  std::exception_ptr closed;
  {
    std::lock_guard lock(mu_);
    // The entry is made before sending, so that even an immediate answer finds its waiter. Reading
    // closed_error_ under the same lock closes the gap with the loop's ending: either the error is
    // seen here, or FailPending sees the entry.
    pending_.emplace(id, result);
    if (on_event) subscriptions_.emplace(id, std::move(on_event));
    closed = closed_error_;
  }
  // Removes the waiter on each way out: result, refusal, time limit, cancellation or failed send.
  // The subscription is left in place, because its events come after the result.
  struct Forget {
    HaWebSocketSession* self;
    std::int32_t id;
    ~Forget() {
      std::lock_guard lock(self->mu_);
      self->pending_.erase(id);
    }
  } forget{this, id};
  if (closed || closed_.IsCompleted()) {
    FailPending(closed ? closed
                       : std::make_exception_ptr(
                             net::WebSocketError(net::WebSocketErrorKind::kConnectionLost,
                                                 "The connection to Home Assistant closed.")));
  }
  // The failure is carried out of the handler because co_await is not allowed inside a catch
  // block.
  std::exception_ptr send_failure;
  try {
    co_await SendAsync(
        [&](json::JsonWriter& w) {
          w.Key("id").Integer(id);
          w.Key("type").String(type);
          if (members) members(w);
        },
        token);
  } catch (...) {
    send_failure = std::current_exception();
  }
  if (send_failure) {
    // A closed session answers with what closed it, not with the failed write.
    if (result.IsCompleted()) co_return co_await result.Wait();
    std::rethrow_exception(send_failure);
  }
  // The time limit starts once the command has been sent, so time spent sending does not count.
  core::CancellationSource timeout;
  timeout.CancelAfter(clock_, environment_.command_timeout);
  const auto linked = core::CancellationSource::Linked({token, timeout.Token()});
  try {
    co_return co_await result.Wait(linked.Token());
  } catch (const core::OperationCanceled&) {
    // A caller's cancellation is passed on as it is, even if the time limit has run out too. Only
    // the limit alone becomes HaCommandTimeout.
    if (token.IsCancellationRequested() || !timeout.IsCancellationRequested()) throw;
  }
  throw HaCommandTimeout(
      "Home Assistant did not answer " + type + " within " +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(environment_.command_timeout).count()) +
      " s.");
}

core::Task<std::vector<HaEntityEntry>> HaWebSocketSession::GetEntityRegistryAsync(
    core::CancellationToken token) {
  const boost::json::value result = co_await CommandAsync("config/entity_registry/list", {}, token);
  co_return HaProtocol::ParseEntityRegistry(result);
}

core::Task<std::vector<HaDevice>> HaWebSocketSession::GetDeviceRegistryAsync(
    core::CancellationToken token) {
  const boost::json::value result = co_await CommandAsync("config/device_registry/list", {}, token);
  co_return HaProtocol::ParseDeviceRegistry(result);
}

core::Task<void> HaWebSocketSession::SubscribeLightsAsync(EntitiesCallback callback,
                                                          core::CancellationToken token) {
  co_await CommandAsync(
      "subscribe_entities",
      [](json::JsonWriter& w) {
        w.Key("include")
            .BeginObject()
            .Key("domains")
            .BeginArray()
            .String("light")
            .EndArray()
            .EndObject();
      },
      token,
      [callback = std::move(callback)](const boost::json::value& event) {
        callback(HaProtocol::ParseEntitiesEvent(event));
      });
}

core::Task<void> HaWebSocketSession::CallLightAsync(HaLightCall call,
                                                    core::CancellationToken token) {
  // Built before anything is sent, so a value that cannot be written fails here alone.
  json::JsonWriter check;
  check.BeginObject();
  WriteCall(check, call);
  check.EndObject();
  co_await CommandAsync(
      "call_service", [call](json::JsonWriter& w) { WriteCall(w, call); }, token);
}

// Cancelling the lifetime and aborting the socket come first, so that a pending receive gives up
// before the scope holding the loop is disposed. A second call returns at once and does not wait
// for the first.
core::Task<void> HaWebSocketSession::DisposeAsync() {
  std::shared_ptr<HaWebSocketSession> keep = shared_from_this();
  {
    std::lock_guard lock(mu_);
    if (disposed_) co_return;
    disposed_ = true;
  }
  lifetime_.Cancel();
  socket_->Abort();
  co_await scope_.DisposeAsync();
  const auto disposed = std::make_exception_ptr(HaObjectDisposed("HaWebSocketSession"));
  // Has an effect when no error was recorded before, as when sign-in failed before the loop was
  // started.
  EndClosed(disposed);
  FailPending(disposed);
  co_await socket_->DisposeAsync();
}

}  // namespace lumora::homeassistant
