#include "testing/homeassistant/fake_home_assistant.h"

#include <algorithm>
#include <boost/json.hpp>
#include <condition_variable>
#include <set>

namespace lumora::testing {

namespace json = boost::json;

struct FakeHomeAssistant::State {
  // Held from reading the entities to queueing what was read, so that a subscriber's snapshot
  // goes out before any change made after it, as a real server orders them.
  std::mutex events_mu;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::optional<std::string> version = "2025.1.0";
  std::string token = "good-token";
  std::optional<std::string> location_name = "Home";
  std::string first_type = "auth_required";
  std::optional<std::string> config_result = std::string();  // empty: the default object
  std::vector<FakeHaEntity> entities;
  std::vector<FakeHaDevice> devices;
  std::map<std::string, Behaviour> behaviours;
  std::size_t split = 0;
  bool apply_calls = true;
  std::optional<SocketEnd> drop_after_refusal;
  std::vector<std::string> received;
  std::map<std::string, std::size_t> received_types;
  std::set<std::uint64_t> signed_in;
  // Connection id to its subscription ids and their light-only filter.
  std::map<std::uint64_t, std::vector<std::pair<std::int64_t, bool>>> subscriptions;
  std::map<std::uint64_t, std::weak_ptr<FakeWsConnection>> connections;
  std::uint64_t context = 0;
};

namespace {

std::string Domain(const std::string& entity_id) {
  return entity_id.substr(0, entity_id.find('.'));
}

json::object Compressed(const FakeHaEntity& e, std::uint64_t context) {
  return json::object{{"s", e.state},
                      {"a", e.attributes},
                      {"c", "ctx" + std::to_string(context)},
                      {"lc", 1735689600.0}};
}

}  // namespace

FakeHomeAssistant::FakeHomeAssistant(std::string address,
                                     std::optional<FakeWebSocketServer::Tls> tls)
    : state_(std::make_shared<State>()),
      server_(std::make_unique<FakeWebSocketServer>(std::move(address), std::move(tls))) {
  server_->SetHandlers({.opened =
                            [this](const std::shared_ptr<FakeWsConnection>& c) {
                              json::object first;
                              {
                                std::lock_guard lock(state_->mu);
                                state_->connections[c->Id()] = c;
                                first["type"] = state_->first_type;
                                if (state_->version) first["ha_version"] = *state_->version;
                              }
                              c->Send(json::serialize(first));
                            },
                        .message = [this](const std::shared_ptr<FakeWsConnection>& c,
                                          const std::string& text) { OnMessage(c, text); },
                        .closed =
                            [this](const std::shared_ptr<FakeWsConnection>& c) {
                              std::lock_guard lock(state_->mu);
                              state_->signed_in.erase(c->Id());
                              state_->subscriptions.erase(c->Id());
                              state_->connections.erase(c->Id());
                              state_->cv.notify_all();
                            }});
}

FakeHomeAssistant::~FakeHomeAssistant() { server_.reset(); }

std::string FakeHomeAssistant::Url() const {
  return std::string(server_->Secure() ? "https://" : "http://") + server_->Address() + ":" +
         std::to_string(server_->Port());
}

void FakeHomeAssistant::SetVersion(std::optional<std::string> version) {
  std::lock_guard lock(state_->mu);
  state_->version = std::move(version);
}
void FakeHomeAssistant::SetToken(std::string token) {
  std::lock_guard lock(state_->mu);
  state_->token = std::move(token);
}
void FakeHomeAssistant::SetLocationName(std::optional<std::string> name) {
  std::lock_guard lock(state_->mu);
  state_->location_name = std::move(name);
}
void FakeHomeAssistant::SetFirstMessageType(std::string type) {
  std::lock_guard lock(state_->mu);
  state_->first_type = std::move(type);
}
void FakeHomeAssistant::SetConfigResult(std::optional<std::string> raw) {
  std::lock_guard lock(state_->mu);
  state_->config_result = std::move(raw);
}
void FakeHomeAssistant::AddEntity(FakeHaEntity entity) {
  std::lock_guard lock(state_->mu);
  state_->entities.push_back(std::move(entity));
}
void FakeHomeAssistant::AddDevice(FakeHaDevice device) {
  std::lock_guard lock(state_->mu);
  state_->devices.push_back(std::move(device));
}
void FakeHomeAssistant::SetBehaviour(const std::string& type, Behaviour behaviour) {
  std::lock_guard lock(state_->mu);
  state_->behaviours[type] = std::move(behaviour);
}
void FakeHomeAssistant::SetSplitReplies(std::size_t frame) {
  std::lock_guard lock(state_->mu);
  state_->split = frame;
}
void FakeHomeAssistant::SetApplyCalls(bool apply) {
  std::lock_guard lock(state_->mu);
  state_->apply_calls = apply;
}

FakeHaEntity FakeHomeAssistant::Light(const std::string& entity_id, const std::string& name,
                                      std::vector<std::string> modes, int supported_features) {
  FakeHaEntity e;
  e.entity_id = entity_id;
  e.registry_id = "reg-" + entity_id.substr(entity_id.find('.') + 1);
  json::array list;
  for (const auto& m : modes) list.emplace_back(m);
  e.attributes = {{"friendly_name", name},
                  {"supported_color_modes", list},
                  {"supported_features", supported_features}};
  if (std::find(modes.begin(), modes.end(), "color_temp") != modes.end()) {
    e.attributes["min_color_temp_kelvin"] = 2200;
    e.attributes["max_color_temp_kelvin"] = 6500;
  }
  return e;
}

std::optional<FakeHaEntity> FakeHomeAssistant::Entity(const std::string& entity_id) const {
  std::lock_guard lock(state_->mu);
  for (const auto& e : state_->entities) {
    if (e.entity_id == entity_id) return e;
  }
  return std::nullopt;
}

std::vector<std::string> FakeHomeAssistant::Received() const {
  std::lock_guard lock(state_->mu);
  return state_->received;
}

std::vector<std::string> FakeHomeAssistant::Received(const std::string& type) const {
  std::vector<std::string> out;
  for (const auto& m : Received()) {
    boost::system::error_code ec;
    const json::value v = json::parse(m, ec);
    if (!ec && v.is_object() && v.as_object().contains("type") &&
        v.as_object().at("type").is_string() && v.as_object().at("type").as_string() == type) {
      out.push_back(m);
    }
  }
  return out;
}

bool FakeHomeAssistant::WaitForReceived(const std::string& type, std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] {
    const auto it = state_->received_types.find(type);
    return it != state_->received_types.end() && it->second >= count;
  });
}

std::size_t FakeHomeAssistant::SignedIn() const {
  std::lock_guard lock(state_->mu);
  return state_->signed_in.size();
}

bool FakeHomeAssistant::WaitForSignedIn(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->signed_in.size() >= count; });
}

std::size_t FakeHomeAssistant::Subscribers() const {
  std::lock_guard lock(state_->mu);
  std::size_t n = 0;
  for (const auto& [id, subs] : state_->subscriptions) n += subs.size();
  return n;
}

bool FakeHomeAssistant::WaitForSubscribers(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] {
    std::size_t n = 0;
    for (const auto& [id, subs] : state_->subscriptions) n += subs.size();
    return n >= count;
  });
}

void FakeHomeAssistant::Reply(const std::shared_ptr<FakeWsConnection>& c, std::string text) {
  std::size_t split;
  {
    std::lock_guard lock(state_->mu);
    split = state_->split;
  }
  if (split == 0 || text.size() <= split) {
    c->Send(std::move(text));
    return;
  }
  std::vector<std::size_t> sizes(text.size() / split, split);
  if (text.size() % split == 0) sizes.pop_back();
  c->SendSplit(std::move(text), std::move(sizes));
}

void FakeHomeAssistant::OnMessage(const std::shared_ptr<FakeWsConnection>& c,
                                  const std::string& text) {
  boost::system::error_code ec;
  const json::value v = json::parse(text, ec);
  const bool object = !ec && v.is_object();
  const std::string type =
      object && v.as_object().contains("type") && v.as_object().at("type").is_string()
          ? std::string(v.as_object().at("type").as_string())
          : std::string();
  {
    std::lock_guard lock(state_->mu);
    state_->received.push_back(text);
    ++state_->received_types[type];
  }
  state_->cv.notify_all();
  if (!object) return;
  const json::object& m = v.as_object();
  if (type == "auth") {
    bool good;
    json::object answer;
    std::optional<SocketEnd> drop;
    {
      std::lock_guard lock(state_->mu);
      drop = state_->drop_after_refusal;
      good = m.contains("access_token") && m.at("access_token").is_string() &&
             m.at("access_token").as_string() == state_->token;
      answer["type"] = good ? "auth_ok" : "auth_invalid";
      if (good && state_->version) answer["ha_version"] = *state_->version;
      if (!good) answer["message"] = "Invalid access token or password";
      if (good) state_->signed_in.insert(c->Id());
    }
    state_->cv.notify_all();
    c->Send(json::serialize(answer));
    if (!good && drop) {
      c->CloseAndDrop(1000, "", *drop);
    } else if (!good) {
      c->Close(1000);
    }
    return;
  }
  if (!m.contains("id") || !m.at("id").is_int64()) return;
  const std::int64_t id = m.at("id").as_int64();
  Behaviour behaviour;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->signed_in.contains(c->Id())) return;
    if (auto it = state_->behaviours.find(type); it != state_->behaviours.end())
      behaviour = it->second;
  }
  if (behaviour.kind == Behaviour::kUnanswered) return;
  if (behaviour.kind == Behaviour::kFail) {
    Reply(c, json::serialize(json::object{
                 {"id", id},
                 {"type", "result"},
                 {"success", false},
                 {"error", {{"code", behaviour.code}, {"message", behaviour.message}}}}));
    return;
  }
  auto result = [&](json::value r) {
    json::object reply{{"id", id}, {"type", "result"}, {"success", true}, {"result", std::move(r)}};
    std::string out = json::serialize(reply);
    if (behaviour.kind == Behaviour::kDelay) {
      c->SendAfter(behaviour.delay, std::move(out));
    } else {
      Reply(c, std::move(out));
    }
  };
  if (type == "ping") {
    c->Send(json::serialize(json::object{{"id", id}, {"type", "pong"}}));
  } else if (type == "get_config") {
    std::optional<std::string> raw;
    std::optional<std::string> name;
    std::optional<std::string> version;
    {
      std::lock_guard lock(state_->mu);
      raw = state_->config_result;
      name = state_->location_name;
      version = state_->version;
    }
    if (!raw) {
      Reply(c, json::serialize(json::object{{"id", id}, {"type", "result"}, {"success", true}}));
    } else if (!raw->empty()) {
      result(json::parse(*raw));
    } else {
      json::object config{{"unit_system", {{"temperature", "°C"}}},
                          {"version", version ? *version : ""}};
      if (name) config["location_name"] = *name;
      result(std::move(config));
    }
  } else if (type == "config/entity_registry/list") {
    json::array list;
    {
      std::lock_guard lock(state_->mu);
      for (const auto& e : state_->entities) {
        if (e.registry_id.empty()) continue;
        list.push_back(json::object{
            {"id", e.registry_id},
            {"entity_id", e.entity_id},
            {"device_id", e.device_id ? json::value(*e.device_id) : json::value(nullptr)},
            {"disabled_by", e.disabled ? json::value("user") : json::value(nullptr)},
            {"entity_category", e.auxiliary ? json::value("config") : json::value(nullptr)},
            {"platform", "fake"}});
      }
    }
    result(std::move(list));
  } else if (type == "config/device_registry/list") {
    json::array list;
    {
      std::lock_guard lock(state_->mu);
      for (const auto& d : state_->devices) {
        list.push_back(json::object{
            {"id", d.id},
            {"model", d.model ? json::value(*d.model) : json::value(nullptr)},
            {"sw_version", d.sw_version ? json::value(*d.sw_version) : json::value(nullptr)}});
      }
    }
    result(std::move(list));
  } else if (type == "subscribe_entities") {
    std::lock_guard order(state_->events_mu);
    bool lights_only = false;
    if (m.contains("include") && m.at("include").is_object()) {
      const auto& include = m.at("include").as_object();
      lights_only = include.contains("domains");
    }
    json::object added;
    {
      std::lock_guard lock(state_->mu);
      for (const auto& e : state_->entities) {
        if (lights_only && Domain(e.entity_id) != "light") continue;
        added[e.entity_id] = Compressed(e, ++state_->context);
      }
      state_->subscriptions[c->Id()].emplace_back(id, lights_only);
    }
    state_->cv.notify_all();
    result(nullptr);
    Reply(c,
          json::serialize(json::object{{"id", id}, {"type", "event"}, {"event", {{"a", added}}}}));
  } else if (type == "call_service") {
    bool apply;
    {
      std::lock_guard lock(state_->mu);
      apply = state_->apply_calls;
    }
    result(json::object{
        {"context", {{"id", "ctx-call"}, {"parent_id", nullptr}, {"user_id", nullptr}}}});
    if (!apply || !m.contains("target") || !m.contains("service")) return;
    const std::string entity_id(m.at("target").as_object().at("entity_id").as_string());
    const std::string service(m.at("service").as_string());
    const json::object data =
        m.contains("service_data") ? m.at("service_data").as_object() : json::object{};
    json::object changed;
    std::optional<FakeHaEntity> entity = Entity(entity_id);
    if (!entity) return;
    if (service == "turn_on") {
      if (data.contains("brightness")) changed["brightness"] = data.at("brightness");
      if (data.contains("color_temp_kelvin")) {
        changed["color_temp_kelvin"] = data.at("color_temp_kelvin");
        changed["color_mode"] = "color_temp";
      }
      if (data.contains("rgb_color")) {
        changed["rgb_color"] = data.at("rgb_color");
        changed["color_mode"] = "rgb";
      }
    }
    PushChange(entity_id, service == "turn_on" ? "on" : "off", std::move(changed));
  } else {
    result(nullptr);
  }
}

void FakeHomeAssistant::PushChange(const std::string& entity_id, std::optional<std::string> state,
                                   json::object changed, std::vector<std::string> removed) {
  std::lock_guard order(state_->events_mu);
  std::vector<std::pair<std::shared_ptr<FakeWsConnection>, std::int64_t>> targets;
  json::object diff;
  {
    std::lock_guard lock(state_->mu);
    for (auto& e : state_->entities) {
      if (e.entity_id != entity_id) continue;
      if (state) e.state = *state;
      for (const auto& [k, val] : changed) e.attributes[k] = val;
      for (const auto& r : removed) e.attributes.erase(r);
    }
    json::object plus;
    if (state) plus["s"] = *state;
    if (!changed.empty()) plus["a"] = changed;
    plus["lu"] = 1735689601.0;
    diff["+"] = plus;
    if (!removed.empty()) {
      json::array names;
      for (const auto& r : removed) names.emplace_back(r);
      diff["-"] = json::object{{"a", names}};
    }
    for (const auto& [conn, subs] : state_->subscriptions) {
      auto c = state_->connections[conn].lock();
      if (!c) continue;
      for (const auto& [id, lights_only] : subs) {
        if (lights_only && Domain(entity_id) != "light") continue;
        targets.emplace_back(c, id);
      }
    }
  }
  for (const auto& [c, id] : targets) {
    Reply(c, json::serialize(json::object{
                 {"id", id}, {"type", "event"}, {"event", {{"c", {{entity_id, diff}}}}}}));
  }
}

void FakeHomeAssistant::PushAdd(FakeHaEntity entity) {
  std::lock_guard order(state_->events_mu);
  std::vector<std::pair<std::shared_ptr<FakeWsConnection>, std::int64_t>> targets;
  json::object added;
  {
    std::lock_guard lock(state_->mu);
    added[entity.entity_id] = Compressed(entity, ++state_->context);
    for (const auto& [conn, subs] : state_->subscriptions) {
      if (auto c = state_->connections[conn].lock()) {
        for (const auto& [id, lights_only] : subs) targets.emplace_back(c, id);
      }
    }
    state_->entities.push_back(std::move(entity));
  }
  for (const auto& [c, id] : targets) {
    Reply(c,
          json::serialize(json::object{{"id", id}, {"type", "event"}, {"event", {{"a", added}}}}));
  }
}

void FakeHomeAssistant::PushRemove(const std::string& entity_id) {
  std::lock_guard order(state_->events_mu);
  std::vector<std::pair<std::shared_ptr<FakeWsConnection>, std::int64_t>> targets;
  {
    std::lock_guard lock(state_->mu);
    std::erase_if(state_->entities,
                  [&](const FakeHaEntity& e) { return e.entity_id == entity_id; });
    for (const auto& [conn, subs] : state_->subscriptions) {
      if (auto c = state_->connections[conn].lock()) {
        for (const auto& [id, lights_only] : subs) targets.emplace_back(c, id);
      }
    }
  }
  for (const auto& [c, id] : targets) {
    Reply(c,
          json::serialize(json::object{
              {"id", id}, {"type", "event"}, {"event", {{"r", json::array{entity_id.c_str()}}}}}));
  }
}

void FakeHomeAssistant::PushRaw(const std::string& text) {
  for (const auto& c : server_->OpenConnections()) c->Send(text);
}

void FakeHomeAssistant::CloseAll(std::uint16_t code) {
  for (const auto& c : server_->OpenConnections()) c->Close(code);
}

void FakeHomeAssistant::DropAll() {
  for (const auto& c : server_->OpenConnections()) c->Drop();
}

void FakeHomeAssistant::CloseAndDropAll(std::uint16_t code, std::string reason, SocketEnd end) {
  for (const auto& c : server_->OpenConnections()) c->CloseAndDrop(code, reason, end);
}

void FakeHomeAssistant::SetDropAfterRefusal(std::optional<SocketEnd> end) {
  std::lock_guard lock(state_->mu);
  state_->drop_after_refusal = end;
}

}  // namespace lumora::testing
