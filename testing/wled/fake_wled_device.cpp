/*
 * Serves a lighting device's JSON replies from one state and one info record, which the setters
 * and the request handler share under one mutex. The server calls Handle for a request, and the
 * switches decide first: drop, then error status, then a fixed read body. Only when none applies
 * is the state rendered by SiJson or changed by Apply. The request counters work from the server's
 * own log instead and leave the mutex alone.
 */
#include "testing/wled/fake_wled_device.h"

#include <boost/json.hpp>

namespace lumora::testing {

namespace json = boost::json;

FakeWledDevice::FakeWledDevice(const std::string& address, std::uint16_t port)
    : server_(address, port) {
  server_.SetHandler([this](const RecordedRequest& r) { return Handle(r); });
}

FakeWledDevice::State FakeWledDevice::GetState() const {
  std::lock_guard lock(mu_);
  return state_;
}

void FakeWledDevice::SetState(State state) {
  std::lock_guard lock(mu_);
  state_ = std::move(state);
}

FakeWledDevice::Info FakeWledDevice::GetInfo() const {
  std::lock_guard lock(mu_);
  return info_;
}

void FakeWledDevice::SetInfo(Info info) {
  std::lock_guard lock(mu_);
  info_ = std::move(info);
}

void FakeWledDevice::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

void FakeWledDevice::SetStatus(std::optional<int> status) {
  std::lock_guard lock(mu_);
  status_ = status;
}

void FakeWledDevice::SetSiBody(std::optional<std::string> body) {
  std::lock_guard lock(mu_);
  si_body_ = std::move(body);
}

void FakeWledDevice::SetDropConnections(bool drop) {
  std::lock_guard lock(mu_);
  drop_ = drop;
}

std::vector<RecordedRequest> FakeWledDevice::Posts() const {
  std::vector<RecordedRequest> out;
  for (auto& r : server_.Requests()) {
    if (r.method == "POST") out.push_back(std::move(r));
  }
  return out;
}

std::size_t FakeWledDevice::ReadCount() const {
  std::size_t n = 0;
  // The comparison adds 0 or 1. The target must match exactly, so a read with a query string is
  // not counted.
  for (const auto& r : server_.Requests()) n += r.method == "GET" && r.target == "/json/si";
  return n;
}

bool FakeWledDevice::WaitForPosts(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (Posts().size() >= count) return true;
    // Asks for one request more than the log holds now, of whatever kind, so a GET can end the
    // wait too and the loop then counts the posts again. The 20 ms slice also bounds the loss when
    // a post lands between the count above and this call.
    server_.WaitForRequests(server_.RequestCount() + 1, std::chrono::milliseconds(20));
  }
  // Looks once more, so a post that arrived during the last slice counts and a zero timeout still
  // gives one check.
  return Posts().size() >= count;
}

bool FakeWledDevice::CanListenOnPort80() {
  try {
    FakeHttpServer probe("127.0.0.254", 80);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string FakeWledDevice::SiJson(const State& state, const Info& info) {
  json::array segments;
  for (const Segment& s : state.segments) {
    json::object o{{"id", s.id}, {"start", 0}, {"stop", info.led_count}};
    // An unset optional leaves its member out altogether rather than writing null; cct, lc and mac
    // follow the same rule.
    if (s.selected) o["sel"] = *s.selected;
    json::array primary;
    for (int c : s.colour) primary.push_back(c);
    // Three colour slots are written, but only the first carries state; the other two are fixed
    // black.
    o["col"] = json::array{primary, json::array{0, 0, 0}, json::array{0, 0, 0}};
    if (s.cct) o["cct"] = *s.cct;
    o["fx"] = 0;
    segments.push_back(std::move(o));
  }
  json::object leds{{"count", info.led_count}, {"pwr", 0}, {"fps", 42}};
  if (info.lc) leds["lc"] = *info.lc;
  json::object i{{"ver", info.ver},         {"vid", 2404120},    {"leds", leds},
                 {"name", info.name},       {"arch", info.arch}, {"brand", info.brand},
                 {"product", info.product}, {"udpport", 21324}};
  if (info.mac) i["mac"] = *info.mac;
  json::object st{{"on", state.on},
                  {"bri", state.bri},
                  {"transition", 7},
                  {"mainseg", state.mainseg},
                  {"seg", segments}};
  return json::serialize(json::object{{"state", st}, {"info", i}});
}

// Throws on malformed JSON or a member of the wrong type, which Handle turns into a 400. Members
// take effect one by one, so with {"on":false,"bri":"x"} the light is already off when bri throws.
void FakeWledDevice::Apply(const std::string& body) {
  const json::value v = json::parse(body);
  const json::object& o = v.as_object();
  if (const auto* on = o.if_contains("on")) state_.on = on->as_bool();
  if (const auto* bri = o.if_contains("bri")) state_.bri = static_cast<int>(bri->to_number<int>());
  if (const auto* seg = o.if_contains("seg")) {
    const json::object& s = seg->as_object();
    for (Segment& target : state_.segments) {
      const json::value* id = s.if_contains("id");
      // An id picks the segments with that id. Without one, the segments explicitly marked
      // selected are taken; an unset selected compares unequal to true and is passed over.
      const bool chosen = id ? id->to_number<int>() == target.id : target.selected == true;
      if (!chosen) continue;
      if (const auto* col = s.if_contains("col")) {
        target.colour.clear();
        // Reads only the primary colour. An empty col array makes at(0) throw.
        for (const auto& c : col->as_array().at(0).as_array()) {
          target.colour.push_back(c.to_number<int>());
        }
      }
      if (const auto* cct = s.if_contains("cct")) target.cct = cct->to_number<int>();
    }
  }
}

FakeReply FakeWledDevice::Handle(const RecordedRequest& request) {
  std::lock_guard lock(mu_);
  FakeReply reply;
  // Set before the early returns, so dropped and failed replies carry the delay too.
  reply.delay = delay_;
  if (drop_) {
    reply.drop = true;
    return reply;
  }
  if (status_) {
    reply.status = *status_;
    reply.body = R"({"error":9})";
    return reply;
  }
  if (request.method == "GET" && request.target == "/json/si") {
    reply.body = si_body_ ? *si_body_ : SiJson(state_, info_);
    return reply;
  }
  if (request.method == "POST" && request.target == "/json/state") {
    try {
      Apply(request.body);
      reply.body = R"({"success":true})";
    } catch (const std::exception&) {
      reply.status = 400;
      reply.body = R"({"error":9})";
    }
    return reply;
  }
  reply.status = 404;
  reply.body = "Not Found";
  reply.content_type = "text/plain";
  return reply;
}

}  // namespace lumora::testing
