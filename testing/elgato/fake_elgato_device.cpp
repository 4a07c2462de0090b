/*
 * Turns a recorded HTTP request into the answer of a fake light, using state and switches that a
 * test can change at any time from another thread. Handle applies the switches in a fixed order: a
 * dropped connection wins over a forced status, and both come before a PUT can touch the state.
 * What passes them is answered with JSON built from the current state, or with the body the test
 * has set. One mutex guards all of this, while the request log comes from the derived class.
 */
#include "testing/elgato/fake_elgato_device.h"

#include <boost/json.hpp>

namespace lumora::testing {

namespace json = boost::json;

FakeElgatoDevice::State FakeElgatoDevice::GetState() const {
  std::lock_guard lock(mu_);
  return state_;
}

void FakeElgatoDevice::SetState(State state) {
  std::lock_guard lock(mu_);
  state_ = state;
}

FakeElgatoDevice::Info FakeElgatoDevice::GetInfo() const {
  std::lock_guard lock(mu_);
  return info_;
}

void FakeElgatoDevice::SetInfo(Info info) {
  std::lock_guard lock(mu_);
  info_ = std::move(info);
}

void FakeElgatoDevice::EnterSetupMode(const std::string& code) {
  std::lock_guard lock(mu_);
  info_.ssid = info_.product_name + " " + code;
}

void FakeElgatoDevice::SetNumberOfLights(int count) {
  std::lock_guard lock(mu_);
  lights_ = count;
}

void FakeElgatoDevice::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

void FakeElgatoDevice::SetStatus(const std::string& path, std::optional<int> status) {
  std::lock_guard lock(mu_);
  // No value removes the entry for this path, after which an entry under the empty path applies to
  // it again.
  if (status) {
    status_[path] = *status;
  } else {
    status_.erase(path);
  }
}

void FakeElgatoDevice::SetBody(const std::string& path, std::optional<std::string> body) {
  std::lock_guard lock(mu_);
  if (body) {
    body_[path] = *body;
  } else {
    body_.erase(path);
  }
}

void FakeElgatoDevice::SetDropConnections(const std::string& path, bool drop) {
  std::lock_guard lock(mu_);
  // A false is stored, not erased, so it can exempt one path: with "" set to true and "lights" to
  // false, only "lights" is still answered.
  drop_[path] = drop;
}

std::vector<RecordedRequest> FakeElgatoDevice::Puts() const {
  std::vector<RecordedRequest> out;
  for (auto& r : Requests()) {
    // Requests() returns a copy, so moving entries out of it leaves the log itself whole.
    if (r.method == "PUT") out.push_back(std::move(r));
  }
  return out;
}

std::size_t FakeElgatoDevice::GetCount(const std::string& path) const {
  std::size_t n = 0;
  for (const auto& r : Requests()) {
    // The condition covers the whole comparison, so each request adds 1 or 0; with "lights" it
    // counts GETs whose target is exactly "/elgato/lights".
    n += r.method == "GET" && r.target == "/elgato/" + path ? 1 : 0;
  }
  return n;
}

std::string FakeElgatoDevice::LightsJson() const {
  json::array heads;
  for (int i = 0; i < lights_; ++i) {
    heads.push_back(json::object{
        {"on", state_.on}, {"brightness", state_.brightness}, {"temperature", state_.temperature}});
  }
  return json::serialize(json::object{{"numberOfLights", lights_}, {"lights", heads}});
}

std::string FakeElgatoDevice::InfoJson() const {
  // The null only reserves the key's place near the front; below it is filled in or erased, so a
  // null is never sent. The features text must be valid JSON, or parse throws.
  json::object o{{"productName", info_.product_name},
                 {"hardwareBoardType", nullptr},
                 {"firmwareBuildNumber", info_.firmware_build_number},
                 {"firmwareVersion", info_.firmware_version},
                 {"serialNumber", info_.serial_number},
                 {"displayName", info_.display_name},
                 {"features", json::parse(info_.features_json)}};
  if (info_.hardware_board_type) {
    o["hardwareBoardType"] = *info_.hardware_board_type;
  } else {
    o.erase("hardwareBoardType");
  }
  if (info_.ssid || info_.rssi) {
    json::object wifi;
    if (info_.ssid) wifi["ssid"] = *info_.ssid;
    wifi["frequencyMHz"] = 2400;
    if (info_.rssi) wifi["rssi"] = *info_.rssi;
    o["wifi-info"] = wifi;
  }
  if (info_.maximum_brightness) {
    o["power-info"] = json::object{{"maximumBrightness", *info_.maximum_brightness}};
  }
  return json::serialize(o);
}

FakeReply FakeElgatoDevice::Handle(const RecordedRequest& request) {
  // Held to the end, so a PUT and the answer built from it see one state. The mutex is not
  // recursive: calling GetState or another locking method from here would deadlock.
  std::lock_guard lock(mu_);
  std::string path;
  // Drops the 8 characters of the prefix, so "/elgato/lights" gives "lights". Any other target
  // leaves the path empty and ends in 404 unless a switch for every path applies.
  if (request.target.starts_with("/elgato/")) path = request.target.substr(8);
  // An entry for the exact path wins over the one under the empty path; null means neither exists.
  auto lookup = [&](const auto& map) -> const typename std::decay_t<decltype(map)>::mapped_type* {
    if (auto it = map.find(path); it != map.end()) return &it->second;
    if (auto it = map.find(""); it != map.end()) return &it->second;
    return nullptr;
  };
  FakeReply reply;
  reply.delay = delay_;
  if (const bool* drop = lookup(drop_); drop != nullptr && *drop) {
    reply.drop = true;
    return reply;
  }
  if (const int* status = lookup(status_)) {
    reply.status = *status;
    reply.body = R"({"error":"fake"})";
    return reply;
  }
  if (path == "wifi-info" && request.method == "PUT") {
    reply.body.clear();  // the set-up body is taken as it is; the request log keeps it
    return reply;
  }
  if (path == "lights" && request.method == "PUT") {
    boost::system::error_code ec;
    const json::value body = json::parse(request.body, ec);
    const json::object* message = ec ? nullptr : body.if_object();
    const json::value* heads = message != nullptr ? message->if_contains("lights") : nullptr;
    // Checked before anything is assigned, so a body that fails here gets 400 and leaves the state
    // as it was.
    if (heads == nullptr || !heads->is_array() || heads->as_array().empty() ||
        !heads->as_array()[0].is_object()) {
      reply.status = 400;
      return reply;
    }
    const json::object& head = heads->as_array()[0].as_object();
    // A missing or non-integer field keeps its old value: {"lights":[{"brightness":40}]} changes
    // brightness to 40 and leaves the other two alone. Only the first head is read, and ranges are
    // not checked.
    auto take = [&](const char* name, int& target) {
      if (const json::value* v = head.if_contains(name); v != nullptr && v->is_int64()) {
        target = static_cast<int>(v->as_int64());
      }
    };
    take("on", state_.on);
    take("brightness", state_.brightness);
    take("temperature", state_.temperature);
  } else if (request.method != "GET" || (path != "lights" && path != "accessory-info")) {
    reply.status = 404;
    return reply;
  }
  // An accepted PUT also arrives here, so it is answered with the new state; a body set by the
  // test replaces that answer but does not undo the change.
  if (const std::string* body = lookup(body_)) {
    reply.body = *body;
  } else {
    reply.body = path == "lights" ? LightsJson() : InfoJson();
  }
  return reply;
}

}  // namespace lumora::testing
