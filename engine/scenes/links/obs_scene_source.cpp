/*
 * Follows OBS's scenes over its WebSocket and reports them to an ISceneSourceListener. RunAsync
 * tries the configs in turn, and RunConnection connects, then loops over receiving a message,
 * passing it to Handle and sending the reply that Handle returns, if there is one. Handle itself
 * does no network work: what it must remember between messages is in the ObsSession, which belongs
 * to a single connection. The counters and flags there decide which scene lists are still current
 * and whether a list's current scene is reported. An ObsMessageError ends the connection.
 */
#include "engine/scenes/links/obs_scene_source.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <limits>
#include <utility>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"
#include "engine/net/websocket/web_socket_client.h"
#include "engine/net/websocket/web_socket_error.h"

namespace lumora::scenes::links {
namespace {

constexpr std::string_view kCategory = "scene-links";
constexpr auto kConnectLimit = std::chrono::seconds(2);
constexpr auto kHandshakeLimit = std::chrono::seconds(5);
constexpr std::uint16_t kAuthenticationFailed = 4009;

const boost::json::value& Required(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  if (v == nullptr) throw ObsMessageError(fmt::format("\"{}\" is missing", name));
  return *v;
}

const boost::json::object& AsObject(const boost::json::value& v, std::string_view name) {
  if (!v.is_object()) throw ObsMessageError(fmt::format("\"{}\" is not an object", name));
  return v.as_object();
}

// Text, or none for null; anything else is malformed.
std::optional<std::string> TextOrNull(const boost::json::value& v, std::string_view name) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw ObsMessageError(fmt::format("\"{}\" is not text", name));
  return std::string(v.as_string());
}

std::optional<std::string> OptionalText(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v == nullptr ? std::nullopt : TextOrNull(*v, name);
}

std::int32_t Int32(const boost::json::value& v, std::string_view name) {
  // A double is refused even when it is whole, and so is 5000000000, which fits an int64 but not
  // 32 bits.
  if (v.is_int64()) {
    const auto n = v.as_int64();
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(n);
  } else if (v.is_uint64() && v.as_uint64() <= std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(v.as_uint64());
  }
  throw ObsMessageError(fmt::format("\"{}\" is not a 32-bit integer", name));
}

// The uuid when OBS gives one, else the name.
std::optional<std::string> SceneId(const boost::json::object& o, std::string_view uuid,
                                   std::string_view name) {
  auto id = OptionalText(o, uuid);
  if (id && !id->empty()) return id;
  id = OptionalText(o, name);
  if (id && !id->empty()) return id;
  return std::nullopt;
}

std::string Base64Sha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 makes 4 characters of every 3 bytes, rounded up: 32 bytes give 4 * 11 = 44.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator and is
  // not in the returned count.
  std::string out(4 * ((length + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest,
                                      static_cast<int>(length));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> HandleResponse(const boost::json::object& d, ObsSession& session,
                                          ISceneSourceListener& listener) {
  // Request ids have the form tag:number, as SceneListRequest makes them. Anything else, such as
  // "first" or "a:1:2", answers none of this session's requests and is ignored.
  const auto request_id = TextOrNull(Required(d, "requestId"), "requestId").value_or("");
  const auto colon = request_id.find(':');
  if (colon == std::string::npos || request_id.find(':', colon + 1) != std::string::npos)
    return std::nullopt;
  const std::string tag = request_id.substr(0, colon);
  const std::string digits = request_id.substr(colon + 1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t number = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (parsed.ec != std::errc() || number > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  // Drops lists that are out of date: those asked for before the last collection change, and those
  // older than one already applied. With LastApplied at 5, a late "refresh:4" is ignored.
  if (number < session.FirstAccepted || number < session.LastApplied) return std::nullopt;
  if (tag != "first" && tag != "refresh" && tag != "collection") return std::nullopt;

  const auto* data = d.if_contains("responseData");
  if (data == nullptr || data->is_null()) {
    // No data is taken as a failed request. For first and collection that ends the receive loop; a
    // failed refresh just leaves the last list standing.
    session.ListFailed = tag != "refresh";
    return std::nullopt;
  }
  const auto& response = AsObject(*data, "responseData");
  const auto& scenes = Required(response, "scenes");
  if (!scenes.is_array()) throw ObsMessageError("\"scenes\" is not an array");
  std::vector<std::pair<std::int32_t, ExternalScene>> kept;
  for (const auto& element : scenes.as_array()) {
    const auto& scene = AsObject(element, "scenes");
    const auto name = TextOrNull(Required(scene, "sceneName"), "sceneName");
    const auto id = SceneId(scene, "sceneUuid", "sceneName");
    if (!id) continue;
    const auto* index = scene.if_contains("sceneIndex");
    kept.emplace_back(index ? Int32(*index, "sceneIndex") : 0,
                      ExternalScene{*id, name.value_or("")});
  }
  // Highest index first: 0, 1, 2 come out as 2, 1, 0. Scenes without an index all got 0, and the
  // stable sort keeps them as they came.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<ExternalScene> list;
  list.reserve(kept.size());
  for (auto& [index, scene] : kept) list.push_back(std::move(scene));
  // Set only after the whole list has been read, so a malformed one throws before it counts as
  // applied or reaches the listener.
  session.LastApplied = static_cast<std::uint32_t>(number);
  listener.Catalogue(list);

  const auto current = SceneId(response, "currentProgramSceneUuid", "currentProgramSceneName");
  if (current) {
    // The first list gives the starting scene, reported with false, unless an event has already
    // named a newer one. After a collection change the list's scene is reported with true, once,
    // and only if no program scene event came first.
    if (tag == "first" && !session.ProgramSceneSeen) {
      listener.Current(*current, false);
    } else if (session.CollectionPending) {
      session.CollectionPending = false;
      listener.Current(*current, true);
    }
  }
  return std::nullopt;
}

std::optional<std::string> HandleEvent(const boost::json::object& d, ObsSession& session,
                                       ISceneSourceListener& listener) {
  const auto type = TextOrNull(Required(d, "eventType"), "eventType");
  if (!type) return std::nullopt;
  static const boost::json::object kEmpty;
  const auto* data_value = d.if_contains("eventData");
  const auto& data =
      data_value == nullptr || data_value->is_null() ? kEmpty : AsObject(*data_value, "eventData");
  auto refresh = [&]() -> std::optional<std::string> {
    // No list is asked for while the collection is changing: the CurrentSceneCollectionChanged
    // branch below sends one request when that is over.
    if (session.CollectionChanging) return std::nullopt;
    return ObsSceneSource::SceneListRequest("refresh", session);
  };
  if (*type == "SceneCreated" || *type == "SceneRemoved" || *type == "SceneListChanged")
    return refresh();
  if (*type == "SceneNameChanged") {
    // With a uuid both ids are the same and only the name differs. Without one, renaming "A" to
    // "B" gives the ids "A" and "B", which is why the listener is told both.
    const auto old_id = SceneId(data, "sceneUuid", "oldSceneName");
    const auto new_id = SceneId(data, "sceneUuid", "sceneName");
    if (old_id && new_id) {
      const auto name = TextOrNull(Required(data, "sceneName"), "sceneName");
      listener.Renamed(*old_id, *new_id, name.value_or(*new_id));
    }
    return refresh();
  }
  if (*type == "CurrentProgramSceneChanged") {
    session.ProgramSceneSeen = true;
    // This event already tells the new scene, so the list asked for after a collection change must
    // not report one again.
    session.CollectionPending = false;
    if (const auto id = SceneId(data, "sceneUuid", "sceneName")) listener.Current(*id, true);
    return std::nullopt;
  }
  if (*type == "CurrentSceneCollectionChanging") {
    session.CollectionChanging = true;
    return std::nullopt;
  }
  if (*type == "CurrentSceneCollectionChanged") {
    session.CollectionPending = true;
    session.CollectionChanging = false;
    auto request = ObsSceneSource::SceneListRequest("collection", session);
    // Has to come after the request, which raises RequestCount. If the count was 2, the request is
    // "collection:3" and 3 is the lowest number accepted, so a late "refresh:2" about the old
    // collection is dropped.
    session.FirstAccepted = session.RequestCount;
    return request;
  }
  return std::nullopt;
}

}  // namespace

ObsSceneSource::ObsSceneSource(ConfigReader configs, core::Executor executor, core::IClock& clock,
                               std::string host)
    : configs_(std::move(configs)),
      executor_(std::move(executor)),
      clock_(clock),
      host_(std::move(host)) {}

std::string ObsSceneSource::AuthResponse(const std::string& password, const std::string& salt,
                                         const std::string& challenge) {
  // The inner hash depends on password and salt, and the outer one adds the challenge, so the
  // answer changes with each challenge and the password itself is not sent.
  return Base64Sha256(Base64Sha256(password + salt) + challenge);
}

std::string ObsSceneSource::SceneListRequest(const std::string& tag, ObsSession& session) {
  ++session.RequestCount;
  return fmt::format(
      R"({{"op":6,"d":{{"requestType":"GetSceneList","requestId":{}}}}})",
      json::JsonWriter().String(fmt::format("{}:{}", tag, session.RequestCount)).Take());
}

std::string ObsSceneSource::Identify(const boost::json::object& hello,
                                     const std::optional<std::string>& password) {
  json::JsonWriter writer;
  writer.BeginObject().Key("op").Integer(1).Key("d").BeginObject();
  writer.Key("rpcVersion").Integer(1).Key("eventSubscriptions").Integer(6);
  const auto* auth = hello.if_contains("authentication");
  // Authentication is sent only when the hello asks for it and a password is known. With a
  // challenge but no password the message goes out without it, and OBS decides what follows.
  if (auth != nullptr && password) {
    const auto& challenge_object = AsObject(*auth, "authentication");
    const auto salt = TextOrNull(Required(challenge_object, "salt"), "salt").value_or("");
    const auto challenge =
        TextOrNull(Required(challenge_object, "challenge"), "challenge").value_or("");
    writer.Key("authentication").String(AuthResponse(*password, salt, challenge));
  }
  writer.EndObject().EndObject();
  return writer.Take();
}

std::optional<std::string> ObsSceneSource::Handle(const boost::json::value& message,
                                                  ObsSession& session,
                                                  ISceneSourceListener& listener) {
  if (!message.is_object()) throw ObsMessageError("the message is not an object");
  const auto& root = message.as_object();
  const auto* op_value = root.if_contains("op");
  const auto* d_value = root.if_contains("d");
  // A message without op or d is ignored, as is an unknown op, but a wrong type in either throws.
  if (op_value == nullptr || d_value == nullptr) return std::nullopt;
  const auto op = Int32(*op_value, "op");
  const auto& d = AsObject(*d_value, "d");
  switch (op) {
    case 0:
      return Identify(d, session.Password);
    case 2:
      session.Identified = true;
      return SceneListRequest("first", session);
    case 5:
      return HandleEvent(d, session, listener);
    case 7:
      return HandleResponse(d, session, listener);
    default:
      return std::nullopt;
  }
}

core::Task<SceneLinkStatus> ObsSceneSource::RunAsync(ISceneSourceListener& listener,
                                                     core::CancellationToken stop) {
  // configs_ is asked again on each run, so changed settings can be picked up. With no configs, a
  // default ObsConfig is still tried.
  auto configs = configs_ ? configs_() : std::vector<ObsConfig>{};
  if (configs.empty()) configs.push_back(ObsConfig{});
  auto result = SceneLinkStatus::NotRunning;
  for (const auto& config : configs) {
    const auto outcome = co_await RunConnection(config, listener, stop);
    // Once OBS has accepted the session, no further config is tried, even if the connection is
    // lost later.
    if (outcome.identified) co_return outcome.status;
    // Keeps the most telling failure: AuthFailed is not replaced, and NotRunning replaces nothing.
    // ServerOff then AuthFailed gives AuthFailed, and so does the reverse order.
    if (result != SceneLinkStatus::AuthFailed && outcome.status != SceneLinkStatus::NotRunning)
      result = outcome.status;
  }
  co_return result;
}

core::Task<ObsSceneSource::Outcome> ObsSceneSource::RunConnection(const ObsConfig& config,
                                                                  ISceneSourceListener& listener,
                                                                  core::CancellationToken stop) {
  const auto unreachable =
      config.ServerEnabled == false ? SceneLinkStatus::ServerOff : SceneLinkStatus::NotRunning;
  ObsSession session;
  session.Password = config.Password;
  net::WebSocketOptions options;
  options.max_message_bytes = kMaxMessageBytes;
  std::shared_ptr<net::WebSocketClient> client;
  {
    auto limit = core::CancellationSource::Linked({stop});
    limit.CancelAfter(clock_, kConnectLimit);
    bool failed = false;
    try {
      client = co_await net::WebSocketClient::ConnectAsync(
          fmt::format("ws://{}:{}", host_, config.Port), options, executor_, clock_, limit.Token());
    } catch (const net::WebSocketError&) {
      failed = true;
    } catch (const core::OperationCanceled&) {
      // A cancelled stop must reach the caller; otherwise only the time limit ran out, which
      // counts as unreachable.
      if (stop.IsCancellationRequested()) throw;
      failed = true;
    }
    if (failed) co_return Outcome{unreachable, false};
  }

  auto handshake = core::CancellationSource::Linked({stop});
  handshake.CancelAfter(clock_, kHandshakeLimit);
  auto status = SceneLinkStatus::NotRunning;
  std::exception_ptr pass_on;
  try {
    while (!session.ListFailed) {
      // The handshake limit applies until OBS identifies the session. After that a quiet
      // connection may wait for as long as stop allows.
      const auto token = session.Identified ? stop : handshake.Token();
      const auto message = co_await client->ReceiveAsync(token);
      boost::json::value parsed;
      try {
        parsed = json::Parse(message.data);
      } catch (const json::JsonError& e) {
        throw ObsMessageError(e.what());
      }
      if (auto reply = Handle(parsed, session, listener))
        co_await client->SendAsync(std::move(*reply), true, stop);
    }
  } catch (const net::WebSocketError& e) {
    if (e.Kind() == net::WebSocketErrorKind::kMessageTooLarge)
      core::AppLog::Warning(kCategory, fmt::format("OBS connection ended: {}", e.what()));
    else if (e.CloseCode() == kAuthenticationFailed)
      status = SceneLinkStatus::AuthFailed;
  } catch (const core::OperationCanceled&) {
    // co_await is not allowed inside a handler, so the exception is kept until the client has been
    // disposed of, then rethrown. When only the handshake limit ran out, status stays NotRunning.
    if (stop.IsCancellationRequested()) pass_on = std::current_exception();
  } catch (const ObsMessageError& e) {
    core::AppLog::Warning(kCategory, fmt::format("OBS connection ended: {}", e.what()));
  } catch (...) {
    pass_on = std::current_exception();
  }
  co_await client->DisposeAsync();
  if (pass_on) std::rethrow_exception(pass_on);
  co_return Outcome{status, session.Identified};
}

}  // namespace lumora::scenes::links
