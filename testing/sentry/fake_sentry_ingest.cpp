/*
 * A local HTTP server takes posted envelopes, splits them into items and keeps them for the test
 * to query. The server calls Answer for a request, which parses and stores the envelope or notes
 * why it could not, wakes waiting tests and picks the reply. One mutex guards the envelopes, the
 * problems and the reply, and the query methods return copies.
 */
#include "testing/sentry/fake_sentry_ingest.h"

#include <boost/json/parse.hpp>
#include <stdexcept>

namespace lumora::testing {
namespace {

// The text in what names the faulty part, so that an entry in Problems() tells which line of the
// envelope was wrong.
boost::json::object ParseObject(std::string_view text, const char* what) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec || !value.is_object()) throw std::runtime_error(std::string(what) + " is no JSON object");
  return std::move(value.as_object());
}

}  // namespace

// The handler holds this, so the object has to stay at its address while the server can call it.
FakeSentryIngest::FakeSentryIngest(const std::string& address) : server_(address) {
  server_.SetHandler([this](const RecordedRequest& request) { return Answer(request); });
}

std::string FakeSentryIngest::Dsn() const {
  const std::string base = server_.BaseUrl();  // "http://127.0.0.1:port"
  return "http://" + std::string(kKey) + "@" + base.substr(7) + "/" + kProject;
}

// An empty reply brings back the default answer. A set reply stays in force for later requests
// until it is changed.
void FakeSentryIngest::SetReply(std::optional<FakeReply> reply) {
  std::lock_guard lock(mu_);
  reply_ = std::move(reply);
}

// An envelope is a header line followed by items, each a header line and a payload. The view rest
// shrinks from the front as parts are consumed, and the envelope is complete when it is empty. A
// malformed part throws, so no partly read envelope is returned.
ReceivedEnvelope FakeSentryIngest::Parse(const RecordedRequest& request) {
  ReceivedEnvelope out;
  out.request = request;
  std::string_view rest = request.body;
  const std::size_t first = rest.find('\n');
  if (first == std::string_view::npos) throw std::runtime_error("no envelope header line");
  out.header = ParseObject(rest.substr(0, first), "the envelope header");
  rest.remove_prefix(first + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos)
      throw std::runtime_error("an item header without its line end");
    SentryItem item;
    item.header = ParseObject(rest.substr(0, end), "an item header");
    rest.remove_prefix(end + 1);
    const auto* type = item.header.if_contains("type");
    if (type == nullptr || !type->is_string()) throw std::runtime_error("an item without a type");
    item.type = std::string(type->as_string());
    if (const auto* length = item.header.if_contains("length")) {
      // The sign is tested before the cast, since a negative length would turn into a huge
      // unsigned number.
      if (!length->is_int64() || length->as_int64() < 0 ||
          static_cast<std::size_t>(length->as_int64()) > rest.size()) {
        throw std::runtime_error("an item length that does not fit the envelope");
      }
      const auto size = static_cast<std::size_t>(length->as_int64());
      // A counted payload may contain line breaks. With length 5 and the rest "ab\ncd\n", the
      // payload is "ab\ncd" and the final break is removed below; the last item may come without
      // one.
      item.payload = std::string(rest.substr(0, size));
      rest.remove_prefix(size);
      if (!rest.empty()) {
        if (rest.front() != '\n')
          throw std::runtime_error("an item payload longer than its length");
        rest.remove_prefix(1);
      }
    } else {
      // Without a length the payload runs to the next line break, or to the end of the envelope
      // when there is none.
      const std::size_t payload_end = rest.find('\n');
      item.payload = std::string(rest.substr(0, payload_end));
      rest.remove_prefix(payload_end == std::string_view::npos ? rest.size() : payload_end + 1);
    }
    boost::system::error_code ec;
    item.json = boost::json::parse(item.payload, ec);
    // A payload need not be JSON: it is kept as text with a null json, and Items passes over it.
    if (ec) item.json = nullptr;
    out.items.push_back(std::move(item));
  }
  return out;
}

FakeReply FakeSentryIngest::Answer(const RecordedRequest& request) {
  if (request.method != "POST" || request.target != EnvelopePath()) {
    return FakeReply{.status = 404, .body = "{\"detail\":\"not found\"}"};
  }
  std::lock_guard lock(mu_);
  try {
    envelopes_.push_back(Parse(request));
  } catch (const std::exception& e) {
    // The envelope is dropped as a whole and only the reason is kept. Waiting tests are woken, but
    // their count does not rise.
    problems_.push_back(e.what());
    arrived_.notify_all();
    return FakeReply{.status = 400, .body = "{\"detail\":\"invalid envelope\"}"};
  }
  arrived_.notify_all();
  // Chosen after the envelope has been stored, so a test that sets an error reply still sees what
  // was sent.
  if (reply_) return *reply_;
  return FakeReply::Json("{}");
}

std::vector<ReceivedEnvelope> FakeSentryIngest::Envelopes() const {
  std::lock_guard lock(mu_);
  return envelopes_;
}

std::vector<boost::json::object> FakeSentryIngest::Items(const std::string& type) const {
  std::vector<boost::json::object> out;
  std::lock_guard lock(mu_);
  for (const ReceivedEnvelope& envelope : envelopes_) {
    for (const SentryItem& item : envelope.items) {
      if (item.type == type && item.json.is_object()) out.push_back(item.json.as_object());
    }
  }
  return out;
}

std::vector<std::string> FakeSentryIngest::Problems() const {
  std::lock_guard lock(mu_);
  return problems_;
}

// Waits until at least count envelopes are held in total, not count new ones, and returns false if
// the time runs out first. It returns at once when enough have already arrived.
bool FakeSentryIngest::WaitForEnvelopes(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return arrived_.wait_for(lock, timeout, [&] { return envelopes_.size() >= count; });
}

// Starts the count for WaitForEnvelopes again from zero; a reply set earlier stays.
void FakeSentryIngest::Clear() {
  std::lock_guard lock(mu_);
  envelopes_.clear();
  problems_.clear();
}

}  // namespace lumora::testing
