/*
 * Serves a small HTTPS bridge whose replies depend on state the test sets. The server passes
 * requests to Handle, which lets the pairing routes through first, then checks the key, then
 * serves the event stream, the resource lists and light PUTs. A PUT answered 200 is merged into
 * the stored list text, so later GETs and Resource see it. Test calls and Handle share that state
 * under mu_, while the request history is read from server_. Pushes go to the stream opened last.
 */
#include "testing/hue/fake_hue_bridge.h"

#include <boost/json.hpp>
#include <thread>

namespace lumora::testing {

namespace {

// Carries over only the two PEM texts; certificate_der stays empty.
TestCertificate AsServerCertificate(const TestKeyPair& pair) {
  return {.certificate_pem = pair.certificate_pem, .key_pem = pair.private_key_pem};
}

// Inserts data unescaped, so it must already be JSON text: "[]" becomes {"errors":[],"data":[]}.
std::string Envelope(const std::string& data) { return R"({"errors":[],"data":)" + data + "}"; }

// Merges the PUT body into the stored light, object by object, as the bridge applies it.
void Merge(boost::json::object& into, const boost::json::object& from) {
  for (const auto& member : from) {
    // The recursion passes here too, so this member is left out at every depth and never stored.
    if (member.key() == "dynamics") continue;
    boost::json::value* existing = into.if_contains(member.key());
    // With {"dimming":{"brightness":10,"min":2}} stored, a body of {"dimming":{"brightness":40}}
    // changes brightness and keeps min. Anything but a pair of objects is replaced whole, arrays
    // included.
    if (existing != nullptr && existing->is_object() && member.value().is_object()) {
      Merge(existing->as_object(), member.value().as_object());
    } else {
      into[member.key()] = member.value();
    }
  }
}

}  // namespace

FakeHueBridge::FakeHueBridge(const std::string& address, const TestKeyPair& certificate,
                             std::string app_key)
    : app_key_(std::move(app_key)), server_(address, 0, AsServerCertificate(certificate)) {
  // The handler captures this. server_ is the last member, so it is destroyed before the state the
  // handler reads.
  server_.SetHandler([this](const RecordedRequest& r) { return Handle(r); });
}

std::string FakeHueBridge::Address() const {
  // The server was given port 0, so the real port has to be asked for here.
  return server_.Address() + ":" + std::to_string(server_.Port());
}

void FakeHueBridge::SetCertificate(const TestKeyPair& certificate) {
  server_.SetCertificate(AsServerCertificate(certificate));
}

// Keeps one entry per type, which lets Handle stop at the first match when it serves a list.
void FakeHueBridge::SetResources(const std::string& type, std::string json_array) {
  std::lock_guard lock(mu_);
  for (auto& [t, text] : resources_) {
    if (t == type) {
      text = std::move(json_array);
      return;
    }
  }
  resources_.emplace_back(type, std::move(json_array));
}

std::string FakeHueBridge::Resource(const std::string& type, const std::string& id) const {
  std::lock_guard lock(mu_);
  for (const auto& [t, text] : resources_) {
    if (t != type) continue;
    // The lists are kept as text and parsed on each call, so the result is reserialized JSON, not
    // the test's own spacing. An unknown type or id gives an empty string.
    for (const auto& v : boost::json::parse(text).as_array()) {
      if (v.as_object().at("id").as_string() == id) return boost::json::serialize(v);
    }
  }
  return {};
}

void FakeHueBridge::SetRevoked(bool revoked) {
  std::lock_guard lock(mu_);
  revoked_ = revoked;
}

void FakeHueBridge::SetPutStatus(int status) {
  std::lock_guard lock(mu_);
  put_status_ = status;
}

void FakeHueBridge::SetPutDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  put_delay_ = delay;
}

void FakeHueBridge::SetReadStatus(int status) {
  std::lock_guard lock(mu_);
  read_status_ = status;
}

std::vector<RecordedRequest> FakeHueBridge::Puts() const {
  std::vector<RecordedRequest> out;
  for (auto& r : server_.Requests()) {
    if (r.method == "PUT") out.push_back(std::move(r));
  }
  return out;
}

std::size_t FakeHueBridge::GetCount(const std::string& type) const {
  std::size_t n = 0;
  for (const auto& r : server_.Requests()) {
    // The whole target must match: "light" counts reads of the list, not of
    // /clip/v2/resource/light/abc.
    if (r.method == "GET" && r.target == "/clip/v2/resource/" + type) ++n;
  }
  return n;
}

std::shared_ptr<FakePushStream> FakeHueBridge::CurrentStream() const {
  std::lock_guard lock(mu_);
  return stream_;
}

bool FakeHueBridge::StreamOpen() const {
  const auto s = CurrentStream();
  return s && s->Open();
}

// Polls every 2 ms. StreamOpen releases mu_ before the sleep, so Handle can install the stream
// meanwhile. A zero timeout returns false without looking.
bool FakeHueBridge::WaitForStream(std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (StreamOpen()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::size_t FakeHueBridge::StreamOpenings() const {
  std::lock_guard lock(mu_);
  return openings_;
}

void FakeHueBridge::PushEvents(const std::string& json_array) {
  // The blank line ends the event. The array must be on one line, because a newline would end the
  // data field.
  PushRaw("id: 1:0\ndata: " + json_array + "\n\n");
}

void FakeHueBridge::PushRaw(const std::string& text) {
  // The copied pointer keeps the stream alive even if a new connection replaces stream_ during the
  // push. With no stream yet, the text is dropped.
  if (const auto s = CurrentStream()) s->Push(text);
}

void FakeHueBridge::EndStream() {
  if (const auto s = CurrentStream()) s->End();
}

void FakeHueBridge::DropStream() {
  if (const auto s = CurrentStream()) s->Drop();
}

void FakeHueBridge::SetConfig(Config config) {
  std::lock_guard lock(mu_);
  config_ = std::move(config);
}

void FakeHueBridge::SetConfigDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  config_delay_ = delay;
}

void FakeHueBridge::SetRegistration(Registration registration) {
  std::lock_guard lock(mu_);
  registration_ = registration;
}

void FakeHueBridge::PressButton() {
  std::lock_guard lock(mu_);
  pressed_ = true;
}

std::size_t FakeHueBridge::Registrations() const {
  std::lock_guard lock(mu_);
  return registrations_;
}

// Runs with mu_ already held by Handle and must not lock it again, since std::mutex is not
// recursive.
FakeReply FakeHueBridge::HandlePairing(const RecordedRequest& request) {
  if (request.method == "GET") {
    boost::json::object config;
    // An unset field is left out of the reply altogether, which is how a test gets a config
    // without, say, a bridge id.
    if (config_.name) config["name"] = *config_.name;
    if (config_.bridge_id) config["bridgeid"] = *config_.bridge_id;
    if (config_.model_id) config["modelid"] = *config_.model_id;
    if (config_.sw_version) config["swversion"] = *config_.sw_version;
    config["apiversion"] = "1.65.0";
    FakeReply reply = FakeReply::Json(boost::json::serialize(config));
    reply.delay = config_delay_;
    return reply;
  }
  // Counts each registration POST, including those answered with an error or broken JSON.
  ++registrations_;
  switch (registration_) {
    case Registration::kEmptyArray:
      return FakeReply::Json("[]");
    case Registration::kOtherError:
      return FakeReply::Json(
          R"([{"error":{"type":7,"address":"/","description":"invalid value for devicetype"}}])");
    case Registration::kMalformed:
      return FakeReply::Json("[{");
    case Registration::kStatus500:
      return FakeReply::Status(500);
    case Registration::kButton:
      break;
  }
  // Nothing clears pressed_, so one press also grants later registrations.
  if (!pressed_) {
    return FakeReply::Json(
        R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])");
  }
  // An error entry follows the success, so a client has to find the key in an array that holds
  // both.
  return FakeReply::Json(R"([{"success":{"username":")" + app_key_ +
                         R"(","clientkey":"0123456789ABCDEF0123456789ABCDEF"}},)"
                         R"({"error":{"type":7,"description":"ignored"}}])");
}

FakeReply FakeHueBridge::Handle(const RecordedRequest& request) {
  std::unique_lock lock(mu_);
  // Matched before the key check, so a client without a key, or one whose key is revoked, can
  // still pair.
  if ((request.method == "GET" && request.target == "/api/config") ||
      (request.method == "POST" && request.target == "/api")) {
    return HandlePairing(request);
  }
  if (revoked_ || request.Header("hue-application-key") != app_key_) {
    return FakeReply{.status = 403, .body = R"({"errors":[{"description":"unauthorized user"}]})"};
  }
  if (request.method == "GET" && request.target == "/eventstream/clip/v2") {
    // Each connection gets a fresh stream and raises openings_, so a test can tell a reconnect
    // from the first opening.
    stream_ = std::make_shared<FakePushStream>();
    ++openings_;
    return FakeReply{.status = 200, .content_type = "text/event-stream", .stream = stream_};
  }
  constexpr std::string_view kResource = "/clip/v2/resource/";
  if (!request.target.starts_with(kResource)) return FakeReply::Status(404);
  const std::string rest = request.target.substr(kResource.size());
  if (request.method == "GET") {
    // Applies to resource GETs only; the config and the event stream ignore read_status_.
    if (read_status_ != 200) return FakeReply::Status(read_status_);
    for (const auto& [type, text] : resources_) {
      if (type == rest) return FakeReply::Json(Envelope(text));
    }
    // A type the test never set reads as an empty list, not as 404.
    return FakeReply::Json(Envelope("[]"));
  }
  if (request.method == "PUT" && rest.starts_with("light/")) {
    const std::string id = rest.substr(6);
    // The delay travels in the reply instead of being slept here, where mu_ is held.
    FakeReply reply{.status = put_status_, .body = Envelope("[]"), .delay = put_delay_};
    // Any other status, 207 included, leaves the stored light unchanged.
    if (put_status_ != 200) return reply;
    for (auto& [type, text] : resources_) {
      if (type != "light") continue;
      boost::json::value lights = boost::json::parse(text);
      for (auto& v : lights.as_array()) {
        if (v.as_object().at("id").as_string() == id) {
          Merge(v.as_object(), boost::json::parse(request.body).as_object());
        }
      }
      // Written back as text for the next GET. An id that matched no light changes no values and
      // still gets the 200 reply.
      text = boost::json::serialize(lights);
    }
    return reply;
  }
  return FakeReply::Status(405);
}

}  // namespace lumora::testing
