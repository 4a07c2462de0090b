/*
 * Imports a user's lights, with their local keys, from the regional cloud endpoints.
 * FetchLightsAsync asks every host with the same codes and merges the answers; for each host,
 * FetchFromAsync opens a Session, gets a token, pages through the device lists into one DeviceMap
 * and sorts out what can be paired. Session signs each request with the token and clock offset it
 * holds, so the token request has to come first. A refusal or failure in one region becomes that
 * region's TuyaCloudProblem, and one of these is reported only when no region gave a light.
 */
#include "engine/lights/tuya/tuya_cloud.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/json.hpp>
#include <set>
#include <stdexcept>

#include "engine/base/runtime/when.h"
#include "engine/base/text/hex_digits.h"
#include "engine/core/log/trace.h"
#include "engine/lights/tuya/tuya_bytes.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_sightings.h"

namespace lumora::tuya {
namespace {

namespace json = boost::json;

// Part of every signed text, as GetAsync sends GET requests without a body.
constexpr char kEmptyBodyHash[] =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// An answer the import cannot use: not JSON, or a field of the wrong type.
class CloudFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void Log(const std::string& text) { core::Trace::WriteLine("[Tuya] cloud " + text); }

std::string Escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      text::AppendUpperHex(out, b);
    }
  }
  return out;
}

// Gives the log a readable error name. A dynamic_cast also matches derived classes, so the first
// test that fits decides.
std::string TypeNameOf(const std::exception& e) {
  if (dynamic_cast<const http::HttpTimeoutError*>(&e) != nullptr) return "HttpTimeoutError";
  if (dynamic_cast<const http::HttpError*>(&e) != nullptr) return "HttpError";
  if (dynamic_cast<const CloudFormatError*>(&e) != nullptr) return "FormatError";
  return "Error";
}

// The common envelope of all answers. Result stays a JSON null when the answer has none, which is
// why callers test is_object() before reading it.
struct Reply {
  bool Success = false;
  std::int64_t Code = 0;
  std::string Message;
  json::value Result;
  std::optional<std::int64_t> Time;
};

// Takes whole numbers only: 1004 passes, while 1004.0 (parsed as a double), "1004" and anything
// above INT64_MAX throw.
std::int64_t IntegerOf(const json::value& v, const char* name) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v.get_uint64());
  }
  throw CloudFormatError(std::string("\"") + name + "\" is not an integer");
}

// A "success" that isn't a boolean counts as false, but a "code", "msg" or "t" of the wrong type
// throws. FetchFromAsync catches that and reports the region as Unreachable.
Reply ParseReply(const std::string& body) {
  boost::system::error_code ec;
  json::value doc = json::parse(body, ec);
  if (ec || !doc.is_object()) throw CloudFormatError("the answer is not a JSON object");
  const json::object& o = doc.get_object();
  Reply reply;
  if (const json::value* v = o.if_contains("success"))
    reply.Success = v->is_bool() && v->get_bool();
  if (const json::value* v = o.if_contains("code")) reply.Code = IntegerOf(*v, "code");
  if (const json::value* v = o.if_contains("msg")) {
    if (!v->is_string()) throw CloudFormatError("\"msg\" is not text");
    reply.Message = std::string(v->get_string());
  }
  if (const json::value* v = o.if_contains("result")) reply.Result = *v;
  if (const json::value* v = o.if_contains("t")) reply.Time = IntegerOf(*v, "t");
  return reply;
}

// What the device lists together say about one device. Name and Category are empty while unknown;
// LocalKey and Uid are never empty text, because TextOf gives none for that.
struct CloudDevice {
  std::string Id;
  std::string Name;
  std::string Category;
  std::optional<std::string> LocalKey;
  std::optional<std::string> Uid;
  bool Sub = false;
};

using DeviceMap = std::vector<CloudDevice>;  // in the order first seen

// Empty text counts as missing, so Merge can still fill the field from a later list, and an empty
// "last_row_key" ends the paging.
std::optional<std::string> TextOf(const json::object& o, const char* name) {
  const json::value* v = o.if_contains(name);
  if (v == nullptr || !v->is_string() || v->get_string().empty()) return std::nullopt;
  return std::string(v->get_string());
}

// Folds one list item into the record with the same id. The first non-empty value of a field stays
// and later lists only fill gaps: if the first list has id "a" without "local_key" and the second
// has one, the record ends up with the key. Sub, once true, stays true. Items without an id are
// dropped.
void Merge(const json::value& device, DeviceMap& map) {
  if (!device.is_object()) return;
  const json::object& o = device.get_object();
  const std::optional<std::string> id = TextOf(o, "id");
  if (!id) return;
  auto it = std::find_if(map.begin(), map.end(), [&](const CloudDevice& d) { return d.Id == *id; });
  if (it == map.end()) {
    map.push_back({.Id = *id});
    // push_back may move the records, so the iterator has to be taken again.
    it = map.end() - 1;
  }
  if (it->Name.empty()) {
    if (auto name = TextOf(o, "name")) it->Name = std::string(TrimEntryText(*name));
  }
  if (it->Category.empty()) {
    if (auto category = TextOf(o, "category")) it->Category = std::string(TrimEntryText(*category));
  }
  if (!it->LocalKey) it->LocalKey = TextOf(o, "local_key");
  if (!it->Uid) it->Uid = TextOf(o, "uid");
  if (const json::value* sub = o.if_contains("sub");
      sub != nullptr && sub->is_bool() && sub->get_bool()) {
    it->Sub = true;
  }
}

// Translates the service's error code; a code not listed here stays Other. Detail is set in every
// case, as "code: message", and callers rely on that when they dereference it.
TuyaCloudResult Refused(const Reply& reply) {
  TuyaCloudProblem problem = TuyaCloudProblem::Other;
  if (reply.Code == 1004) problem = TuyaCloudProblem::WrongCodes;
  if (reply.Code == 1106) problem = TuyaCloudProblem::NotLinked;
  if (reply.Code == 28841002) problem = TuyaCloudProblem::TrialEnded;
  if (reply.Code == 28841101 || reply.Code == 28841105) problem = TuyaCloudProblem::NoAccess;
  return {.Problem = problem, .Detail = std::to_string(reply.Code) + ": " + reply.Message};
}

}  // namespace

std::string_view NameOf(TuyaCloudProblem problem) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "None",      "Unreachable", "WrongCodes", "Other",
      "NotLinked", "NoLights",    "NoAccess",   "TrialEnded"};  // by value
  // A negative value turns into a huge size_t, so the one comparison covers both ends of the
  // range.
  const auto value = static_cast<std::size_t>(problem);
  return value < kNames.size() ? kNames[value] : "Other";
}

// The case numbers are the TuyaCloudProblem values in the order of NameOf's table, so a change to
// the enum has to be carried over to both. Number 3 (Other) and unknown numbers take the default,
// the only case that shows the detail; light_count matters for 0 alone.
std::string CloudMessage(int problem, std::size_t light_count,
                         const std::optional<std::string>& detail) {
  switch (problem) {
    case 0:
      return light_count == 1 ? "Found 1 light."
                              : "Found " + std::to_string(light_count) + " lights.";
    case 1:
      return "Tuya didn't answer. Check your internet connection, then try again.";
    case 2:
      return "Those codes didn't work. Copy them again from your project's Overview tab.";
    case 4:
      return "Tuya found no lights in this project. Link your Smart Life account to it, and check "
             "that its data center matches your region in Smart Life (Me \u203a Settings \u203a "
             "Account and Security \u203a Region).";
    case 5:
      return "Your Smart Life account has devices, but none is a Wi-Fi light Lumora can pair.";
    case 6:
      return "Your project can't read lights yet. On its Service API page, add IoT Core and "
             "Authorization Token Management.";
    case 7:
      return "Your project's free IoT Core trial has ended. Extend it on the project's Service API "
             "page, then try again.";
    default:
      return "Tuya refused the request (" + detail.value_or("") + ").";
  }
}

std::string TuyaCloudResult::Message() const {
  return CloudMessage(static_cast<int>(Problem), Lights.size(), Detail);
}

const std::vector<std::string>& TuyaCloud::DefaultHosts() {
  static const std::vector<std::string> hosts = {"openapi.tuyaeu.com", "openapi-weaz.tuyaeu.com",
                                                 "openapi.tuyaus.com", "openapi-ueaz.tuyaus.com",
                                                 "openapi.tuyain.com", "openapi-sg.iotbing.com",
                                                 "openapi.tuyacn.com"};
  return hosts;
}

// One bad piece rejects the whole list, so a caller never gets a partial one. An empty piece
// counts as bad, which rules out a trailing comma: "a,b," fails at its third piece. The number of
// hosts must also be exactly kRegionCount.
std::optional<std::vector<std::string>> TuyaCloud::ParseHosts(std::string_view text) {
  std::vector<std::string> hosts;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma left, substr(0, npos) takes the rest of the text as the last host.
    const std::string_view host = TrimEntryText(text.substr(0, comma));
    // A host name or address with an optional port: nothing that would change the URL's shape.
    if (host.empty() || host.find_first_of("/?#@ \t") != std::string_view::npos) {
      return std::nullopt;
    }
    hosts.emplace_back(host);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (hosts.size() != kRegionCount) return std::nullopt;
  return hosts;
}

// A setting that is absent gives the default list silently; one that doesn't parse gives it with a
// log line, so a typing error can be found.
std::vector<std::string> TuyaCloud::HostsFrom(core::ISettingsService& settings) {
  const std::optional<std::string> text = settings.GetText(kHostsSetting);
  if (!text) return DefaultHosts();
  if (auto hosts = ParseHosts(*text)) return std::move(*hosts);
  Log(std::string("hosts: \"") + kHostsSetting +
      "\" is not seven comma-separated hosts; using the "
      "default list");
  return DefaultHosts();
}

// An empty category passes as a light, so a device whose category the cloud leaves out is still
// offered. Callers that need a known category must test for empty themselves.
bool TuyaCloud::IsLight(std::string_view category) {
  static constexpr std::array<std::string_view, 16> kLights = {
      "dj",  "dd",    "dc",   "xdd", "fwd", "dsd",  "fsd", "gyd",
      "tyd", "tyndj", "hcdd", "hxd", "tgq", "tgkg", "mbd", "qjdcz"};
  return category.empty() || std::find(kLights.begin(), kLights.end(), category) != kLights.end();
}

// Builds the path as it is signed, with the parameters ordered by name: "/d" with b=2 and a=1
// gives "/d?a=1&b=2". The values stay unescaped, unlike in the URL that GetAsync sends. The query
// is a copy, so the caller's order is untouched.
std::string TuyaCloud::SignedPath(std::string_view path, QueryParameters query) {
  std::stable_sort(query.begin(), query.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out(path);
  for (std::size_t i = 0; i < query.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += query[i].first + "=" + query[i].second;
  }
  return out;
}

// HMAC-SHA256 as 64 uppercase hex digits, two for each of the 32 bytes.
std::string TuyaCloud::Sign(std::string_view secret, std::string_view text) {
  const auto mac = TuyaCrypto::HmacSha256(AsBytes(secret), AsBytes(text));
  std::string out;
  for (const std::uint8_t b : mac) text::AppendUpperHex(out, b);
  return out;
}

// One sign-in to one regional endpoint; its requests run one after another.
class TuyaCloud::Session {
 public:
  Session(const TuyaCloud& cloud, std::string host, std::string client_id, std::string secret)
      : cloud_(cloud),
        host_(std::move(host)),
        client_id_(std::move(client_id)),
        secret_(std::move(secret)) {}

  std::int64_t LocalMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               cloud_.clock_.WallNow().time_since_epoch())
        .count();
  }

  // Sends one signed GET and reads the envelope. Before SetToken the token is missing from both
  // the signed text and the headers; afterwards it is in both. The path and query are taken by
  // value, so they live in the coroutine while it waits for the answer.
  core::Task<Reply> GetAsync(std::string path, QueryParameters query,
                             core::CancellationToken token) {
    // Computed once, because the signed text and the "t" header must carry the same time.
    const std::string t = std::to_string(LocalMs() + offset_ms_);
    // The string to sign: the method, the empty body's hash, no signed headers and the path.
    const std::string signed_text = client_id_ + token_.value_or("") + t + "GET\n" +
                                    kEmptyBodyHash + "\n\n" + SignedPath(path, query);
    std::string url = "https://" + host_ + path;
    for (std::size_t i = 0; i < query.size(); ++i) {
      url += i == 0 ? '?' : '&';
      url += query[i].first + "=" + Escaped(query[i].second);
    }
    http::HttpRequest request{.method = "GET", .url = std::move(url)};
    request.headers = {{"client_id", client_id_},
                       {"sign", Sign(secret_, signed_text)},
                       {"t", t},
                       {"sign_method", "HMAC-SHA256"}};
    if (token_) request.headers.emplace_back("access_token", *token_);
    const http::HttpResponse response =
        co_await cloud_.client_->SendAsync(std::move(request), token);
    co_return ParseReply(response.body);
  }

  // Follows the pages of one list and merges their items into the caller's map, which has to
  // outlive the task. Returns the last reply, so a refusal on page three reaches the caller while
  // the items of pages one and two stay in the map.
  core::Task<Reply> PageAsync(std::string path, QueryParameters query, std::string list,
                              DeviceMap& map, core::CancellationToken token) {
    Reply reply;
    // The page limit ends the loop even if the service keeps announcing more.
    for (int page = 0; page < kMaxPages; ++page) {
      reply = co_await GetAsync(path, query, token);
      if (!reply.Success) co_return reply;
      if (!reply.Result.is_object()) co_return reply;
      const json::object& result = reply.Result.get_object();
      if (const json::value* items = result.if_contains(list); items && items->is_array()) {
        for (const json::value& item : items->get_array()) Merge(item, map);
      }
      const json::value* more = result.if_contains("has_more");
      // Copied out of the reply, since the next GetAsync replaces the object that result refers
      // to.
      const std::optional<std::string> next = TextOf(result, "last_row_key");
      if (more == nullptr || !more->is_bool() || !more->get_bool() || !next) co_return reply;
      // The previous page's key has to go first, or the query would carry two of them.
      std::erase_if(query, [](const auto& p) { return p.first == "last_row_key"; });
      query.emplace_back("last_row_key", *next);
    }
    co_return reply;
  }

  // Keeps the distance to the server's clock, not its time, so later requests move on with the
  // local clock: server 10500 and local 10000 give 500, and a request sent at local 12000 is
  // stamped 12500.
  void SetOffset(std::int64_t server_ms) { offset_ms_ = server_ms - LocalMs(); }
  void SetToken(std::string token) { token_ = std::move(token); }

 private:
  const TuyaCloud& cloud_;
  const std::string host_;
  const std::string client_id_;
  const std::string secret_;
  std::optional<std::string> token_;
  std::int64_t offset_ms_ = 0;
};

TuyaCloud::TuyaCloud(std::shared_ptr<http::IHttpClient> client, core::IClock& clock,
                     std::vector<std::string> hosts,
                     std::shared_ptr<core::ILightSightings> sightings)
    : client_(std::move(client)),
      clock_(clock),
      hosts_(std::move(hosts)),
      sightings_(std::move(sightings)) {}

// Runs the import against one host. The Granted flag of the result tells whether this host gave
// out a token; FetchLightsAsync ranks the answers of such hosts first. Apart from a cancellation
// by the caller, failures come back as a result, so one dead region doesn't spoil the others.
core::Task<TuyaCloud::RegionResult> TuyaCloud::FetchFromAsync(std::string host,
                                                              std::string access_id,
                                                              std::string access_secret,
                                                              core::CancellationToken token) const {
  Session session(*this, host, std::move(access_id), std::move(access_secret));
  const auto refused = [&host](std::string_view what, const Reply& reply) {
    TuyaCloudResult result = Refused(reply);
    Log(host + ": " + std::string(what) + " refused (" + *result.Detail + ")");
    return result;
  };
  bool granted = false;
  try {
    Reply reply = co_await session.GetAsync("/v1.0/token", {{"grant_type", "1"}}, token);
    // The answer's own time is used to correct the clock offset, and the token is asked for once
    // more. A second refusal is final.
    if (!reply.Success && reply.Code == 1013 && reply.Time) {
      session.SetOffset(*reply.Time);
      reply = co_await session.GetAsync("/v1.0/token", {{"grant_type", "1"}}, token);
    }
    if (!reply.Success) co_return RegionResult{refused("token", reply), false};
    const json::value* access =
        reply.Result.is_object() ? reply.Result.get_object().if_contains("access_token") : nullptr;
    if (access == nullptr || !access->is_string()) {
      throw CloudFormatError("the token answer has no \"access_token\" text");
    }
    session.SetToken(std::string(access->get_string()));
    // Set before the lists are read, so that an exception further down still reports the codes as
    // accepted here.
    granted = true;

    DeviceMap map;
    reply = co_await session.PageAsync("/v1.0/iot-01/associated-users/devices", {{"size", "50"}},
                                       "devices", map, token);
    if (!reply.Success) co_return RegionResult{refused("device list", reply), true};
    // Collected in a separate list before more devices are read: the next loop appends to map,
    // which could invalidate an iteration over it.
    std::vector<std::string> accounts;
    for (const CloudDevice& d : map) {
      if (d.Uid && std::find(accounts.begin(), accounts.end(), *d.Uid) == accounts.end()) {
        accounts.push_back(*d.Uid);
      }
    }
    std::optional<TuyaCloudResult> last_refusal;
    for (const std::string& account : accounts) {
      Reply page = co_await session.PageAsync(
          "/v1.3/iot-03/devices",
          {{"page_size", "75"}, {"source_id", account}, {"source_type", "tuyaUser"}}, "list", map,
          token);
      // A refused account doesn't stop the others. The latest refusal is kept and matters only if
      // no light is found.
      if (!page.Success) last_refusal = refused("an account's device list", page);
    }

    std::vector<TuyaEntry> lights;
    std::size_t hub = 0;
    std::size_t not_lights = 0;
    std::size_t keyless = 0;
    std::vector<std::string> other_categories;
    // Each device lands in exactly one group, tested in the order hub, category, key, so the four
    // counts in the log add up to map.size(). A device behind a hub that also lacks a key counts
    // only as behind a hub.
    for (const CloudDevice& d : map) {
      if (d.Sub) {
        ++hub;
        // IsLight accepts an empty category, so that has to be ruled out here to report known
        // lights only. There may be no sightings_ to report to.
        if (!d.Category.empty() && IsLight(d.Category) && sightings_) {
          sightings_->Report(
              core::LightBrand::Tuya, core::SightingKind::Unsupported, std::nullopt,
              core::SightingStage::Discovery,
              TuyaDpsPayload::Create(std::nullopt, std::nullopt, std::nullopt, d.Category, true),
              nullptr);
        }
        continue;
      }
      if (!IsLight(d.Category)) {
        ++not_lights;
        if (std::find(other_categories.begin(), other_categories.end(), d.Category) ==
            other_categories.end()) {
          other_categories.push_back(d.Category);
        }
        continue;
      }
      if (!TuyaCodec::IsKey(d.LocalKey)) {
        ++keyless;
        continue;
      }
      lights.push_back(
          {.Name = d.Name,
           .DevId = d.Id,
           .LocalKey = *d.LocalKey,
           .Category = d.Category.empty() ? std::nullopt : std::optional<std::string>(d.Category)});
    }
    Log(host + ": " + std::to_string(map.size()) + " devices on " +
        std::to_string(accounts.size()) + " accounts, " + std::to_string(lights.size()) +
        " lights with a key. Left out: " + std::to_string(hub) + " behind a hub, " +
        std::to_string(not_lights) + " not lights (" +
        fmt::to_string(fmt::join(other_categories, ", ")) + "), " + std::to_string(keyless) +
        " without a usable key");

    // Lights found outweigh a refused account. Without lights, a refusal outweighs NoLights and
    // NotLinked, since the list it held back might have had some.
    if (!lights.empty() || !last_refusal) {
      // Chosen before lights is moved into the result, as the choice depends on whether it is
      // empty.
      const TuyaCloudProblem problem = !lights.empty() ? TuyaCloudProblem::None
                                       : !map.empty()  ? TuyaCloudProblem::NoLights
                                                       : TuyaCloudProblem::NotLinked;
      co_return RegionResult{{.Lights = std::move(lights), .Problem = problem}, true};
    }
    co_return RegionResult{std::move(*last_refusal), true};
  } catch (const core::OperationCanceled&) {
    // Only the caller's own cancellation travels on. A request cancelled for another reason counts
    // as a region without an answer.
    if (token.IsCancellationRequested()) throw;
    Log(host + ": no usable answer (OperationCanceled: the request was cancelled)");
  } catch (const std::exception& e) {
    Log(host + ": no usable answer (" + TypeNameOf(e) + ": " + e.what() + ")");
  }
  co_return RegionResult{{.Problem = TuyaCloudProblem::Unreachable}, granted};
}

// Asks all regions with the same codes and joins the results. Codes that are empty after trimming
// give WrongCodes without a request.
core::Task<TuyaCloudResult> TuyaCloud::FetchLightsAsync(std::string access_id,
                                                        std::string access_secret,
                                                        core::CancellationToken token) const {
  const std::string id(TrimEntryText(access_id));
  const std::string secret(TrimEntryText(access_secret));
  if (id.empty() || secret.empty())
    co_return TuyaCloudResult{.Problem = TuyaCloudProblem::WrongCodes};
  std::vector<core::Task<RegionResult>> regions;
  regions.reserve(hosts_.size());
  for (const std::string& host : hosts_) regions.push_back(FetchFromAsync(host, id, secret, token));
  std::vector<RegionResult> results = co_await core::WhenAll(std::move(regions));
  // Regions may have finished with normal results although the caller has cancelled meanwhile;
  // this keeps such results from being returned.
  token.ThrowIfCancellationRequested();

  TuyaCloudResult outcome;
  std::set<std::string> seen;
  for (RegionResult& r : results) {
    for (TuyaEntry& light : r.Result.Lights) {
      // A device known to several regions is listed once, from the first result that has it.
      // insert copies the id before the light is moved.
      if (seen.insert(light.DevId).second) outcome.Lights.push_back(std::move(light));
    }
  }
  // No region gave a light, so one region's problem has to speak for all. Regions that granted a
  // token come first, the highest problem value winning: NotLinked (4) and NoLights (5) give
  // NoLights. If none granted one, WrongCodes (2) beats even Other (3), and without it the highest
  // value counts again.
  if (outcome.Lights.empty()) {
    const auto highest = [&](bool granted_only) -> const RegionResult* {
      const RegionResult* best = nullptr;
      for (const RegionResult& r : results) {
        if (granted_only && !r.Granted) continue;
        // The strict comparison keeps the earlier region when two report the same problem.
        if (best == nullptr || r.Result.Problem > best->Result.Problem) best = &r;
      }
      return best;
    };
    const RegionResult* pick = highest(true);
    if (pick == nullptr) {
      for (const RegionResult& r : results) {
        if (r.Result.Problem == TuyaCloudProblem::WrongCodes) {
          pick = &r;
          break;
        }
      }
    }
    if (pick == nullptr) pick = highest(false);
    // Still null only if there were no results, which means an empty host list.
    if (pick != nullptr)
      outcome = pick->Result;
    else
      outcome.Problem = TuyaCloudProblem::Unreachable;
  }
  Log(std::to_string(outcome.Lights.size()) + " lights; outcome " +
      std::string(NameOf(outcome.Problem)));
  co_return outcome;
}

}  // namespace lumora::tuya
