/*
 * Plays cloud regions as HTTPS servers on loopback that share one certificate, access id and
 * secret. Answer handles each request: it copies the region's settings under mu_, rebuilds the
 * text that should have been signed, compares its HMAC with the "sign" header, records the
 * outcome, then routes by path to a token, a page of devices or a refusal. A client has to fetch
 * the token first, since the list paths count as validly signed only with kToken in both the
 * "access_token" header and the signed text.
 */
#include "testing/tuya/fake_tuya_cloud.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <boost/json.hpp>
#include <utility>

namespace lumora::testing {
namespace {

namespace json = boost::json;

// HMAC-SHA256 as 64 uppercase hex digits, high half of each byte first. The case matters, because
// Answer compares the "sign" header as an exact string.
std::string Hmac(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[mac[i] >> 4];
    out += kHex[mac[i] & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes percent escapes: "a%2Cb" becomes "a,b". An escape that is cut short or not hex, such as
// "%2" at the end or "%zz", is copied as it stands, and "+" stays a plus.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

// Splits first and decodes after, so an escaped "&" or "=" inside a value cannot split it. Order
// and repeated names are kept: "a=1&b" gives ("a", "1") and ("b", "").
Query ParseQuery(const std::string& query) {
  Query out;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    // Only the first "=" separates, so "k=a=b" has the value "a=b".
    const std::size_t eq = part.find('=');
    out.emplace_back(Unescaped(part.substr(0, eq)),
                     eq == std::string::npos ? "" : Unescaped(part.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}

// The first match wins, and a missing name looks the same as an empty value.
std::string Param(const Query& query, const std::string& key) {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return {};
}

FakeReply Fail(std::int64_t code, const std::string& msg, std::optional<std::int64_t> t = {}) {
  json::object o{{"success", false}, {"code", code}, {"msg", msg}};
  if (t) o["t"] = *t;
  return FakeReply::Json(json::serialize(o));
}

FakeReply Ok(json::value result) {
  return FakeReply::Json(json::serialize(json::object{{"success", true}, {"result", result}}));
}

json::object DeviceJson(const FakeCloudDevice& d) {
  json::object o{{"id", d.id}, {"name", d.name}, {"local_key", d.local_key}, {"uid", d.uid}};
  if (!d.category.empty()) o["category"] = d.category;
  if (d.sub) o["sub"] = true;
  return o;
}

// One page of the list, continued by the index of its next device as the row key.
FakeReply Page(const std::vector<FakeCloudDevice>& all, std::size_t page_size, const Query& query,
               const char* list) {
  // With five devices and a page size of 2, no key gives devices 0 and 1 and "row-2", that key
  // gives 2 and 3 and "row-4", and the last gives device 4 with has_more false and no key.
  // substr(4) drops "row-".
  const std::string key = Param(query, "last_row_key");
  std::size_t start = key.empty() ? 0 : std::stoul(key.substr(4));
  const std::size_t end = std::min(all.size(), start + page_size);
  json::array items;
  for (std::size_t i = start; i < end; ++i) items.push_back(DeviceJson(all[i]));
  json::object result{{list, items}, {"has_more", end < all.size()}};
  if (end < all.size()) result["last_row_key"] = "row-" + std::to_string(end);
  return Ok(result);
}

}  // namespace

FakeTuyaCloud::FakeTuyaCloud(std::string access_id, std::string secret, std::size_t regions)
    : access_id_(std::move(access_id)),
      secret_(std::move(secret)),
      certificate_(TestCertificate::SelfSigned("127.0.0.1")),
      regions_(regions),
      seen_(regions) {
  for (std::size_t i = 0; i < regions; ++i) {
    auto server = std::make_unique<FakeHttpServer>("127.0.0.1", 0, certificate_);
    // regions_ and seen_ already have their full size here, so a handler's index is in range from
    // the first request.
    server->SetHandler([this, i](const RecordedRequest& r) { return Answer(i, r); });
    servers_.push_back(std::move(server));
  }
}

// The servers go before anything else, since their handlers reach mu_, regions_ and seen_ through
// this object.
FakeTuyaCloud::~FakeTuyaCloud() { servers_.clear(); }

void FakeTuyaCloud::SetRegion(std::size_t index, FakeCloudRegion region) {
  std::lock_guard lock(mu_);
  // Takes effect from the next request; one already being answered works on its own copy. An index
  // out of range throws.
  regions_.at(index) = std::move(region);
}

std::vector<std::string> FakeTuyaCloud::Hosts() const {
  std::vector<std::string> hosts;
  for (const auto& s : servers_) hosts.push_back(s->Address() + ":" + std::to_string(s->Port()));
  return hosts;
}

std::vector<SignedRequest> FakeTuyaCloud::Requests(std::size_t region) const {
  std::lock_guard lock(mu_);
  return seen_.at(region);
}

std::size_t FakeTuyaCloud::TotalRequests() const {
  std::size_t total = 0;
  for (const auto& s : servers_) total += s->RequestCount();
  return total;
}

FakeReply FakeTuyaCloud::Answer(std::size_t index, const RecordedRequest& request) {
  FakeCloudRegion region;
  {
    std::lock_guard lock(mu_);
    // A copy keeps the settings consistent for the whole answer and lets the lock go before the
    // reply is built.
    region = regions_[index];
  }
  const std::size_t mark = request.target.find('?');
  const std::string path = request.target.substr(0, mark);
  const Query query = ParseQuery(mark == std::string::npos ? "" : request.target.substr(mark + 1));
  Query sorted = query;
  // The signature covers the parameters in name order, whatever order the request used. The stable
  // sort leaves repeated names in their sent order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string signed_path = path;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Uses the decoded names and values: "?b=2&a=1%2C3" is signed as "?a=1,3&b=2".
    signed_path += (i == 0 ? "?" : "&") + sorted[i].first + "=" + sorted[i].second;
  }
  const std::string t = request.Header("t").value_or("");
  const bool is_token = path == "/v1.0/token";
  // No token exists yet when one is being asked for, so the token request signs an empty string in
  // its place.
  const std::string token = is_token ? "" : request.Header("access_token").value_or("");
  const std::string signed_text =
      access_id_ + token + t +
      "GET\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n\n" + signed_path;
  // A missing header compares unequal, so it makes the request invalid just as a wrong value does.
  const bool valid =
      request.Header("client_id") == access_id_ && request.Header("sign_method") == "HMAC-SHA256" &&
      request.Header("sign") == Hmac(secret_, signed_text) && (is_token || token == kToken);
  {
    std::lock_guard lock(mu_);
    // Recorded even when invalid, so a test can compare the expected text with what its client
    // signed.
    seen_[index].push_back({request.target, signed_text, valid});
  }
  FakeReply reply = [&] {
    // Checked ahead of the region's switches, so a refusal code set by the test is seen only by a
    // correctly signed request.
    if (!valid) return Fail(1004, "sign invalid");
    if (is_token) {
      if (region.clock_ahead_ms) {
        // With local_ms 10000 and the clock 5000 ahead, the server stands at 15000 and accepts "t"
        // from 14000 to 16000 inclusive. Without clock_ahead_ms the time is not checked.
        const std::int64_t server_ms = region.local_ms + *region.clock_ahead_ms;
        const std::int64_t sent = t.empty() ? 0 : std::stoll(t);
        if (sent < server_ms - 1000 || sent > server_ms + 1000) {
          return Fail(1013, "request time is invalid", server_ms);
        }
      }
      if (region.refuse_token) {
        return Fail(*region.refuse_token, "refused " + std::to_string(*region.refuse_token));
      }
      return Ok(json::object{{"access_token", kToken}, {"expire_time", 7200}});
    }
    if (path == "/v1.0/iot-01/associated-users/devices") {
      if (region.refuse_list) {
        return Fail(*region.refuse_list, "refused " + std::to_string(*region.refuse_list));
      }
      return Page(region.linked, region.page_size, query, "devices");
    }
    if (path == "/v1.3/iot-03/devices") {
      if (region.refuse_accounts) {
        return Fail(*region.refuse_accounts, "refused " + std::to_string(*region.refuse_accounts));
      }
      const auto it = region.accounts.find(Param(query, "source_id"));
      static const std::vector<FakeCloudDevice> kNone;
      // An unknown or missing source_id is answered with a successful empty page, not a failure.
      return Page(it == region.accounts.end() ? kNone : it->second, region.page_size, query,
                  "list");
    }
    return Fail(1108, "uri path invalid");
  }();
  reply.delay = region.delay;
  if (region.silent) {
    // Silence replaces the ordinary delay and applies to whatever was decided above, refusals
    // included.
    reply.delay = *region.silent;
    reply.drop = true;
  }
  return reply;
}

}  // namespace lumora::testing
