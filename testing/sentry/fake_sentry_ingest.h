// A fake of a Sentry ingest over the fake HTTP server: envelopes POSTed to
// "/api/{project}/envelope/" are parsed (header line, then per item a header line and a payload
// of the stated length) and recorded with their request. Every envelope is answered 200 unless
// the test sets another reply (a 429 with Retry-After, a 500).
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"

namespace lumora::testing {

struct SentryItem {
  std::string type;
  boost::json::object header;
  std::string payload;
  boost::json::value json;  // the payload parsed; null when it is no JSON
};

struct ReceivedEnvelope {
  RecordedRequest request;
  boost::json::object header;
  std::vector<SentryItem> items;
};

class FakeSentryIngest {
 public:
  static constexpr char kKey[] = "0123456789abcdef0123456789abcdef";
  static constexpr char kProject[] = "7";

  explicit FakeSentryIngest(const std::string& address = "127.0.0.1");

  // "http://{key}@{address}:{port}/7": what "Sentry_Dsn" is set to.
  std::string Dsn() const;
  std::string EnvelopePath() const { return std::string("/api/") + kProject + "/envelope/"; }
  FakeHttpServer& Server() { return server_; }

  // The reply to every later envelope; none: 200.
  void SetReply(std::optional<FakeReply> reply);

  // Envelopes that parsed, in arrival order.
  std::vector<ReceivedEnvelope> Envelopes() const;
  // The payloads of the items of that type, parsed.
  std::vector<boost::json::object> Items(const std::string& type = "event") const;
  // What did not parse, one text per fault.
  std::vector<std::string> Problems() const;
  // Waits in real time until at least `count` envelopes arrived.
  bool WaitForEnvelopes(std::size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

  // Parses one envelope; throws std::runtime_error naming the fault.
  static ReceivedEnvelope Parse(const RecordedRequest& request);

 private:
  FakeReply Answer(const RecordedRequest& request);

  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::optional<FakeReply> reply_;
  std::vector<ReceivedEnvelope> envelopes_;
  std::vector<std::string> problems_;
  // Last, so that it stops serving before what its handler reads goes.
  FakeHttpServer server_;
};

}  // namespace lumora::testing
