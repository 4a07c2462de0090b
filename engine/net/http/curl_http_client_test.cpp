/*
 * Sends real requests over loopback to a fake server and compares what the caller got (a response,
 * a stream or an exception) with what the server counted: requests, connections and TLS
 * handshakes. A case sets the server's handler first, then sends through a helper that blocks the
 * test's thread until the coroutine ends, and reads the counters last. Cases that need other
 * options build a client of their own. Where a case must show that a request ended early, the fake
 * answers after 1500ms and the case must be over in under 1400ms, so the reply cannot have ended
 * it.
 */
#include "engine/net/http/curl_http_client.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/http/fake_http_server.h"
#include "testing/http/test_certificate.h"

namespace lumora::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeReply;

// Selects the constructor under test: OwnThread passes options alone, EnginePool also passes the
// runtime's executor.
enum class Loop { OwnThread, EnginePool };

// Every case runs on both loops a client can have: a thread of its own, and the engine's pool.
class CurlHttpClientTest : public ::testing::TestWithParam<Loop> {
 protected:
  // Blocks the calling test thread while the coroutine runs on the runtime's executor. A failure
  // inside the request is thrown again here, which is what lets the cases wrap this call in
  // EXPECT_THROW or a try block.
  HttpResponse Send(HttpRequest request, core::CancellationToken token = {}) {
    return core::BlockOn(runtime_.GetExecutor(), client_->SendAsync(std::move(request), token));
  }

  // Static, with loop and runtime as arguments, so it can both initialize the fixture's client and
  // build further clients with a case's own options. The default of 2s keeps a request that gets
  // no answer from hanging the test.
  static std::unique_ptr<CurlHttpClient> Make(
      Loop loop, core::Runtime& runtime,
      CurlHttpClient::Options options = CurlHttpClient::Options{.timeout = 2s}) {
    if (loop == Loop::EnginePool) {
      return std::make_unique<CurlHttpClient>(std::move(options), runtime.GetExecutor());
    }
    return std::make_unique<CurlHttpClient>(std::move(options));
  }

  // Declared first so that it is destroyed last: a client on the pool needs the loop to outlive
  // it. Teardown runs in reverse order: client, server, runtime.
  core::Runtime runtime_{2};
  FakeHttpServer server_{"127.0.0.1"};
  // GetParam() is already usable in a member initializer, because GoogleTest sets the parameter
  // before it constructs the fixture.
  std::unique_ptr<CurlHttpClient> client_ = Make(GetParam(), runtime_);
};

INSTANTIATE_TEST_SUITE_P(Loops, CurlHttpClientTest,
                         ::testing::Values(Loop::OwnThread, Loop::EnginePool),
                         [](const auto& info) {
                           // The text becomes the suffix of the test's name, so a failure shows
                           // which loop it happened on. GoogleTest accepts letters, digits and
                           // underscores here.
                           return info.param == Loop::OwnThread ? "OwnThread" : "EnginePool";
                         });

TEST_P(CurlHttpClientTest, PutSendsBodyAndOnlyTheGivenContentType) {
  server_.SetHandler([](const testing::RecordedRequest&) {
    return FakeReply{.status = 201, .body = "done", .headers = {{"X-Thing", "7"}}};
  });
  const HttpResponse response = Send({.method = "PUT",
                                      .url = server_.BaseUrl() + "/a/b",
                                      .headers = {{"Content-Type", "application/json"}},
                                      .body = R"({"x":1})"});
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, "done");
  // Asked for in another case than the fake sent (X-Thing): header names compare without regard to
  // case.
  EXPECT_EQ(response.Header("x-thing"), "7");
  ASSERT_EQ(server_.RequestCount(), 1u);
  const auto request = server_.Requests().front();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/a/b");
  EXPECT_EQ(request.body, R"({"x":1})");
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  // libcurl can add "Expect: 100-continue" to a request with a body and then hold the body back
  // until the server answers or a wait runs out. The header must not reach the server.
  EXPECT_FALSE(request.Header("Expect").has_value());
}

// TakeLine cuts one line off the front of the pending text and returns nothing once no complete
// line is left. In the first row LF, CR LF and a lone CR end "a", "b" and "c", while "d" stays
// because more of it may still arrive. With the body ended, the same kind of remainder counts as a
// last line.
TEST(BodyLinesTest, EveryLineEndEndsALine) {
  struct Case {
    std::string pending;
    // True once no more bytes will come. That decides a trailing CR: "a\r" waits while the body is
    // open and yields "a" after its end.
    bool ended;
    std::vector<std::string> lines;
    std::string rest;
  };
  const Case cases[] = {
      {"a\nb\r\nc\rd", false, {"a", "b", "c"}, "d"},
      {"a\r", false, {}, "a\r"},  // a CR at the end may be half of CR LF
      {"a\r", true, {"a"}, ""},
      {"\n\n", false, {"", ""}, ""},
      {"tail", true, {"tail"}, ""},
  };
  for (const Case& c : cases) {
    std::string pending = c.pending;
    std::vector<std::string> lines;
    while (auto line = detail::TakeLine(pending, c.ended)) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines) << c.pending;
    // The remainder matters as much as the lines: it is the start of the line that later bytes
    // complete, so losing or trimming it would corrupt that line.
    EXPECT_EQ(pending, c.rest) << c.pending;
  }
}

TEST_P(CurlHttpClientTest, AStreamCompletesAtItsHeadAndIsReadAsItArrives) {
  auto stream = std::make_shared<testing::FakePushStream>();
  server_.SetHandler([stream](const testing::RecordedRequest&) {
    return FakeReply{.status = 200, .content_type = "text/event-stream", .stream = stream};
  });
  // The buffer is smaller than the longest line allowed (1024 against 4096 bytes), so the pause on
  // a full buffer and the line bound are separate limits.
  auto client = Make(GetParam(), runtime_,
                     {.timeout = 2s, .stream_buffer_bytes = 1024, .max_stream_line_bytes = 4096});
  // Returns although the fake has pushed nothing yet, which shows that the head alone completes
  // the call.
  const HttpStreamResponse response = core::BlockOn(
      runtime_.GetExecutor(), client->OpenStreamAsync({.url = server_.BaseUrl() + "/events"}));
  EXPECT_EQ(response.status, 200);
  auto read = [&] {
    return core::BlockOn(runtime_.GetExecutor(), response.body->ReadLineAsync({}));
  };
  stream->Push("one\r\ntwo\n");
  EXPECT_EQ(read(), "one");
  EXPECT_EQ(read(), "two");
  // Far more than the buffer holds: the transfer pauses while lines wait and nothing is lost.
  std::string many;
  // About 18.9 kB in all (10 lines of 7 bytes, 90 of 8, 900 of 9 and 1000 of 10), more than 18
  // times the buffer, so it cannot be taken in while nobody reads.
  for (int i = 0; i < 2000; ++i) many += "line " + std::to_string(i) + "\n";
  stream->Push(many);
  std::this_thread::sleep_for(50ms);  // real time for the fake to write; the reader lags
  // ASSERT rather than EXPECT: one lost line would shift the rest and report up to 2000 failures.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(read(), "line " + std::to_string(i));
  // The reader's token stops a read without ending the stream.
  core::CancellationSource cancel;
  // Cancelled before the read begins, so the read has to notice a token that is already set. The
  // reads further down pass an empty token and must still find the stream usable.
  cancel.Cancel();
  EXPECT_THROW(core::BlockOn(runtime_.GetExecutor(), response.body->ReadLineAsync(cancel.Token())),
               core::OperationCanceled);
  // Pushed without a line end. It becomes a line because the stream ends, and the read after it
  // returns nullopt, the mark for the end of the body.
  stream->Push("last");
  stream->End();
  EXPECT_EQ(read(), "last");
  EXPECT_EQ(read(), std::nullopt);
}

TEST_P(CurlHttpClientTest, AStreamedLineOverTheBoundFailsTheStream) {
  auto stream = std::make_shared<testing::FakePushStream>();
  server_.SetHandler([stream](const testing::RecordedRequest&) {
    return FakeReply{.status = 200, .content_type = "text/event-stream", .stream = stream};
  });
  auto client = Make(GetParam(), runtime_,
                     {.timeout = 2s, .stream_buffer_bytes = 1024, .max_stream_line_bytes = 4096});
  const HttpStreamResponse response = core::BlockOn(
      runtime_.GetExecutor(), client->OpenStreamAsync({.url = server_.BaseUrl() + "/events"}));
  // 16384 bytes with no line end, four times the 4096 allowed. No line can ever be handed out, so
  // the read must fail instead of waiting or collecting more.
  stream->Push(std::string(16 * 1024, 'x'));
  EXPECT_THROW(core::BlockOn(runtime_.GetExecutor(), response.body->ReadLineAsync({})), HttpError);
}

TEST_P(CurlHttpClientTest, ErrorStatusIsAResponseAndEnsureSuccessRefusesIt) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Status(503); });
  const std::string url = server_.BaseUrl() + "/x";
  // An error status comes back as an ordinary response; exceptions from the send stand for
  // requests that got no usable answer. Callers that want a status such as 503 to throw pass the
  // response through EnsureSuccess.
  const HttpResponse response = Send({.url = url});
  EXPECT_EQ(response.status, 503);
  EXPECT_THROW(EnsureSuccess(response, url), HttpStatusError);
}

TEST_P(CurlHttpClientTest, FailuresSurfaceByKind) {
  struct Case {
    const char* what;
    FakeReply reply;
    // With nullopt the client's 2s applies. The slow row sets 100ms against a reply after 500ms,
    // which the client's own limit would have let through, so a time-out there proves that the
    // request's value was used.
    std::optional<core::Duration> timeout;
    bool timed_out;
  };
  const Case cases[] = {
      {"dropped connection", FakeReply::Drop(), std::nullopt, false},
      {"reply slower than the time-out", FakeReply{.delay = 500ms}, 100ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dropped row is the first request on a new client, so it travels on a fresh connection.
    // libcurl repeats a request by itself when a reused connection dies, not a fresh one, so this
    // drop reaches the caller.
    server_.SetHandler([reply = c.reply](const testing::RecordedRequest&) { return reply; });
    // Handlers are tried in order, so the time-out kind has to be caught ahead of the general
    // error for the two to be told apart.
    try {
      Send({.url = server_.BaseUrl() + "/", .timeout = c.timeout});
      ADD_FAILURE() << "no failure";
    } catch (const HttpTimeoutError&) {
      EXPECT_TRUE(c.timed_out);
    } catch (const HttpError&) {
      EXPECT_FALSE(c.timed_out);
    }
  }
}

// The client's timer still waits for the earlier deadline of a finished request when a longer
// time-out is asked for; the request must end at its own time-out all the same.
TEST_P(CurlHttpClientTest, ATimeOutLaterThanAFinishedRequestsStillEndsTheRequest) {
  server_.SetHandler([](const testing::RecordedRequest& r) {
    return r.target == "/slow" ? FakeReply{.delay = 1500ms} : FakeReply::Json("{}");
  });
  // Leaves a deadline of 100ms behind on a request that is already done.
  EXPECT_EQ(Send({.url = server_.BaseUrl() + "/quick", .timeout = 100ms}).status, 200);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(Send({.url = server_.BaseUrl() + "/slow", .timeout = 400ms}), HttpTimeoutError);
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound, 50ms under the 400ms asked for, shows that the older 100ms deadline did not
  // end this request. The upper bound shows that neither the reply at 1500ms nor the client's 2s
  // did.
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 1400ms);
}

TEST_P(CurlHttpClientTest, RefusedPortAndForeignSchemeFail) {
  std::uint16_t closed_port = 0;
  {
    // Binds a port, notes its number and gives it up at the end of the block, so that nothing
    // should be listening there when the request goes out.
    FakeHttpServer gone("127.0.0.1");
    closed_port = gone.Port();
  }
  EXPECT_THROW(Send({.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/"}), HttpError);
  EXPECT_THROW(Send({.url = "file:///etc/passwd"}), HttpError);
}

TEST_P(CurlHttpClientTest, ARedirectIsFollowedOnlyToHttpOrHttps) {
  // A second server on another loopback address, so the followed row crosses hosts and its
  // requests are counted apart from those of the redirecting server.
  FakeHttpServer target("127.0.0.2");
  target.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("moved here"); });
  struct Case {
    std::string location;
    bool followed;
  };
  const Case cases[] = {
      {target.BaseUrl() + "/new", true},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.2/x", false},
      {"gopher://127.0.0.2/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    server_.SetHandler([location = c.location](const testing::RecordedRequest&) {
      return FakeReply{.status = 302, .headers = {{"Location", location}}};
    });
    if (c.followed) {
      const HttpResponse response = Send({.url = server_.BaseUrl() + "/old"});
      EXPECT_EQ(response.body, "moved here");
      EXPECT_EQ(response.url, target.BaseUrl() + "/new");  // the address that answered
      // The reason phrase belongs to the final answer as well, not to the 302 that led there.
      EXPECT_EQ(response.reason, "OK");
      continue;
    }
    try {
      Send({.url = server_.BaseUrl() + "/old"});
      ADD_FAILURE() << "followed";
    } catch (const HttpError& e) {
      // Refused by the client itself, not a failed attempt at the other scheme.
      EXPECT_EQ(e.Code(), CURLE_UNSUPPORTED_PROTOCOL) << e.what();
    }
  }
  // Four redirects were offered and one was followed.
  EXPECT_EQ(target.RequestCount(), 1u);
}

TEST_P(CurlHttpClientTest, ABodyOverTheCapFailsInsteadOfGrowing) {
  // The client's limit repeated here, as no option in this case sets it: 16777216 bytes pass,
  // 16777217 fail. Changing the client's limit means changing this value too.
  constexpr std::size_t kCap = 16 * 1024 * 1024;
  for (const std::size_t size : {kCap, kCap + 1}) {
    SCOPED_TRACE(size);
    server_.SetHandler([size](const testing::RecordedRequest&) {
      return FakeReply{.body = std::string(size, 'x'), .content_type = "text/plain"};
    });
    if (size <= kCap) {
      EXPECT_EQ(Send({.url = server_.BaseUrl() + "/big"}).body.size(), size);
      continue;
    }
    try {
      Send({.url = server_.BaseUrl() + "/big"});
      ADD_FAILURE() << "a body over the cap was taken";
    } catch (const HttpError& e) {
      // The type alone would also match a time-out or a broken connection; the message ties the
      // failure to the size.
      EXPECT_THAT(e.what(), ::testing::HasSubstr("too large"));
    }
  }
}

TEST_P(CurlHttpClientTest, CancellationEndsAWaitingRequest) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply{.delay = 1500ms}; });
  core::CancellationSource source;
  // Send blocks the test's thread, so the cancel has to come from another one. It waits until the
  // server has the request, which puts the cancel in the middle of the exchange rather than before
  // it. If that wait runs out, it cancels all the same and Send still ends.
  std::thread canceller([&] {
    server_.WaitForRequests(1, 2s);
    source.Cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(Send({.url = server_.BaseUrl() + "/"}, source.Token()), core::OperationCanceled);
  // Must run before the thread object goes out of scope, since destroying a joinable std::thread
  // terminates the process. EXPECT_THROW does not leave the function on a mismatch, so this line
  // is reached either way.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
}

TEST_P(CurlHttpClientTest, SequentialRequestsReuseOneConnection) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  for (int i = 0; i < 3; ++i) Send({.url = server_.BaseUrl() + "/"});
  EXPECT_EQ(server_.RequestCount(), 3u);
  EXPECT_EQ(server_.ConnectionsAccepted(), 1u);
}

// One request after another goes out on the same libcurl handle: each as asked, with nothing of
// the one before (its method, body or declared type).
TEST_P(CurlHttpClientTest, EachRequestOnAReusedHandleGoesOutAsAsked) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  struct Case {
    HttpRequest request;
    std::optional<std::string> content_type;
  };
  // The order of the rows is part of the test, since each checks for leftovers of the one before:
  // a GET after a PUT must carry no body and no declared type. The POST rows without a type also
  // catch the form type that libcurl adds to a POST by default.
  const Case cases[] = {
      {{.method = "PUT", .headers = {{"Content-Type", "application/json"}}, .body = R"({"on":1})"},
       "application/json"},
      {{.method = "GET"}, std::nullopt},
      {{.method = "POST", .body = "a=1"}, std::nullopt},
      {{.method = "DELETE"}, std::nullopt},
      {{.method = "GET"}, std::nullopt},
      {{.method = "PUT", .body = "x"}, std::nullopt},
      {{.method = "POST", .headers = {{"content-type", "text/plain"}}, .body = "y"}, "text/plain"},
      {{.method = "GET"}, std::nullopt},
      // Header lines are kept for the next request with the same headers, and only for it.
      {{.method = "PUT", .headers = {{"Content-Type", "application/json"}}, .body = "1"},
       "application/json"},
      {{.method = "PUT", .headers = {{"Content-Type", "application/json"}}, .body = "2"},
       "application/json"},
      {{.method = "PUT", .headers = {{"Content-Type", "text/json"}}, .body = "3"}, "text/json"},
      {{.method = "PUT", .body = "4"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.method + " " + c.request.body);
    // Leaves this row's request as the sole one recorded, so the count of 1 and front() refer to
    // it.
    server_.ClearRequests();
    HttpRequest request = c.request;
    request.url = server_.BaseUrl() + "/";
    EXPECT_EQ(Send(std::move(request)).status, 200);
    ASSERT_EQ(server_.RequestCount(), 1u);
    const auto seen = server_.Requests().front();
    EXPECT_EQ(seen.method, c.request.method);
    EXPECT_EQ(seen.body, c.request.body);
    EXPECT_EQ(seen.Header("Content-Type"), c.content_type);
  }
  // All twelve rows went over one connection, so switching methods and headers did not cost a
  // reconnect.
  EXPECT_EQ(server_.ConnectionsAccepted(), 1u);
}

// A stream has no overall time-out; the request that takes its handle next has the client's.
TEST_P(CurlHttpClientTest, ARequestAfterAStreamStillEndsAtTheTimeOut) {
  auto stream = std::make_shared<testing::FakePushStream>();
  server_.SetHandler([stream](const testing::RecordedRequest& r) {
    if (r.target == "/slow") return FakeReply{.delay = 1500ms};
    return FakeReply{.status = 200, .content_type = "text/event-stream", .stream = stream};
  });
  auto client = Make(GetParam(), runtime_, {.timeout = 300ms});
  {
    const HttpStreamResponse response = core::BlockOn(
        runtime_.GetExecutor(), client->OpenStreamAsync({.url = server_.BaseUrl() + "/events"}));
    // Pushed after the head has arrived, then read up to nullopt: the stream has to be finished
    // before its handle can serve the next request.
    stream->Push("one\n");
    EXPECT_EQ(core::BlockOn(runtime_.GetExecutor(), response.body->ReadLineAsync({})), "one");
    stream->End();
    EXPECT_EQ(core::BlockOn(runtime_.GetExecutor(), response.body->ReadLineAsync({})),
              std::nullopt);
  }
  const auto started = std::chrono::steady_clock::now();
  // The handle last ran without an overall limit. If that setting stayed on it, this request would
  // get its reply after 1500ms instead of failing at 300ms.
  EXPECT_THROW(core::BlockOn(runtime_.GetExecutor(),
                             client->SendAsync({.url = server_.BaseUrl() + "/slow"})),
               HttpTimeoutError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
}

// A closed connection's socket number comes back for the next one, whose watch must be new. Every
// second request is dropped unanswered; libcurl sends it again on a new connection.
TEST_P(CurlHttpClientTest, AfterADroppedConnectionTheRequestGoesOutOnANewOne) {
  // Atomic because the handler runs while the test's thread is blocked in Send, so on another
  // thread.
  std::atomic<int> seen{0};
  server_.SetHandler([&](const testing::RecordedRequest&) {
    return ++seen % 2 == 0 ? FakeReply::Drop() : FakeReply::Json("{}");
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Send({.url = server_.BaseUrl() + "/"}).status, 200);
  // The first send takes one request. Each of the other four is dropped on the kept connection and
  // repeated on a new one, which makes two: 1 + 4 * 2 = 9 requests, and 1 + 4 = 5 connections.
  EXPECT_EQ(server_.RequestCount(), 9u);
  EXPECT_EQ(server_.ConnectionsAccepted(), 5u);
}

TEST_P(CurlHttpClientTest, ConcurrentRequestsAllComplete) {
  server_.SetHandler(
      [](const testing::RecordedRequest& r) { return FakeReply{.body = r.target, .delay = 50ms}; });
  std::vector<core::Task<HttpResponse>> tasks;
  for (int i = 0; i < 8; ++i) {
    tasks.push_back(client_->SendAsync({.url = server_.BaseUrl() + "/" + std::to_string(i)}));
  }
  std::vector<std::future<HttpResponse>> futures;
  // All eight are started before the first result is awaited, so they overlap within the 50ms the
  // fake holds each reply.
  for (auto& t : tasks) {
    futures.push_back(core::Spawn(runtime_.GetExecutor(), std::move(t), boost::asio::use_future));
  }
  // The fake echoes the path as the body, so an answer delivered to the wrong request shows up as
  // a different number.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(futures[i].get().body, "/" + std::to_string(i));
}

TEST_P(CurlHttpClientTest, AClientGoneMidRequestFailsItAndTheLoopKeepsServing) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply{.delay = 1500ms}; });
  auto pending =
      core::Spawn(runtime_.GetExecutor(), client_->SendAsync({.url = server_.BaseUrl() + "/slow"}),
                  boost::asio::use_future);
  // The request must have reached the server before the client goes, otherwise the case would test
  // a request that had not started.
  ASSERT_TRUE(server_.WaitForRequests(1, 2s));
  const auto started = std::chrono::steady_clock::now();
  // Destroys the client while its coroutine is still suspended on the runtime. The request has to
  // finish through state that does not depend on the client object.
  client_.reset();
  // Checked before get(), which would otherwise block without limit if the request were never
  // completed.
  ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
  EXPECT_THROW(pending.get(), core::OperationCanceled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);

  // In the pool variant this client runs on the same pool as the one just destroyed, so a request
  // that succeeds shows the loop survived the teardown.
  client_ = Make(GetParam(), runtime_);
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  EXPECT_EQ(Send({.url = server_.BaseUrl() + "/"}).status, 200);
}

// ---- TLS ----

class CurlHttpsTest : public ::testing::Test {
 protected:
  // Takes the client as an argument because certificate checks, trust and session reuse are
  // options fixed at construction, so the cases build their own.
  HttpResponse Send(CurlHttpClient& client, HttpRequest request) {
    return core::BlockOn(runtime_.GetExecutor(), client.SendAsync(std::move(request)));
  }

  core::Runtime runtime_{2};
  // A bridge's certificate names the bridge, not the address the bridge is reached at.
  testing::TestCertificate certificate_ = testing::TestCertificate::SelfSigned("bridge-001");
  // Must stay below the certificate: members are initialized in the order they are declared, and
  // the server needs the finished certificate.
  FakeHttpServer server_{"127.0.0.1", 0, certificate_};
};

TEST_F(CurlHttpsTest, TheCertificateCheckDecidesOnTheServer) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  struct Case {
    const char* what;
    bool has_check;
    // Has an effect only together with has_check; without a check the trust store decides.
    bool accept;
    bool answered;
  };
  const Case cases[] = {
      {"the trust store refuses a self-signed certificate", false, false, false},
      {"the check accepts it", true, true, true},
      {"the check refuses it", true, false, false},
      {"the check accepts it with the store unread", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the client because the check writes to it by reference, so it has to outlive
    // the client.
    std::vector<PeerCertificates> seen;
    CurlHttpClient::Options options{.timeout = 2s};
    // The word "unread" in a row's text switches the store off, so rewording that row changes what
    // it tests.
    options.load_trust_store = std::string(c.what).find("unread") == std::string::npos;
    if (c.has_check) {
      options.certificate_check = [&seen, accept = c.accept](const PeerCertificates& peer) {
        seen.push_back(peer);
        return accept;
      };
    }
    // A new client for each row, so no connection or TLS session from an accepted row can spare a
    // later one its handshake.
    CurlHttpClient client(std::move(options));
    if (c.answered) {
      EXPECT_EQ(Send(client, {.url = server_.BaseUrl() + "/config"}).status, 200);
    } else {
      EXPECT_THROW(Send(client, {.url = server_.BaseUrl() + "/config"}), HttpError);
    }
    if (c.has_check) {
      // One call per request, and the server's own certificate comes first in the chain, in DER
      // form.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_FALSE(seen[0].trusted) << "no system store knows this certificate";
      ASSERT_FALSE(seen[0].chain.empty());
      EXPECT_EQ(seen[0].chain.front(), certificate_.certificate_der);
    }
  }
  // Two of the four rows are accepted. The others fail during the handshake, before any HTTP is
  // sent.
  EXPECT_EQ(server_.RequestCount(), 2u) << "a refused server hears no request";
}

TEST_F(CurlHttpsTest, TlsSessionsAreResumedAcrossTheClientsConnections) {
  server_.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  for (const bool reuse : {true, false}) {
    SCOPED_TRACE(reuse ? "resumed" : "not resumed");
    // The server's counters run on across both rounds, so each round is measured from its own
    // starting values.
    const std::size_t handshakes = server_.TlsHandshakes();
    const std::size_t resumed = server_.ResumedTlsHandshakes();
    CurlHttpClient client({.timeout = 2s,
                           .reuse_tls_sessions = reuse,
                           .certificate_check = [](const PeerCertificates&) { return true; }});
    // Each request on a connection of its own.
    for (int i = 0; i < 3; ++i) {
      // "Connection: close" defeats keep-alive and forces a handshake for every request. The first
      // has no session to resume, so three handshakes give two resumed ones with reuse on and none
      // with it off.
      EXPECT_EQ(Send(client, {.url = server_.BaseUrl() + "/", .headers = {{"Connection", "close"}}})
                    .status,
                200);
    }
    EXPECT_EQ(server_.TlsHandshakes() - handshakes, 3u);
    EXPECT_EQ(server_.ResumedTlsHandshakes() - resumed, reuse ? 2u : 0u);
  }
}

// The test-only anchor widens the trust store by one certificate and nothing else: the host name
// is still checked, and a client with a certificate check of its own ignores it.
TEST(CurlTrustAnchorTest, AnExtraAnchorIsTrustedBesideTheStoreAndTheNameIsStillChecked) {
  core::Runtime runtime{2};
  const auto server_certificate = testing::TestCertificate::SelfSigned("127.0.0.1");
  // Same name as the server's certificate but a different one, so its row shows that an anchor is
  // matched by certificate and not by the name in it.
  const auto other = testing::TestCertificate::SelfSigned("127.0.0.1");
  FakeHttpServer server{"127.0.0.1", 0, server_certificate};
  server.SetHandler([](const testing::RecordedRequest&) { return FakeReply::Json("{}"); });
  const std::string by_address = server.BaseUrl() + "/";
  // Leads to the same server by a name the certificate does not carry. The anchor makes the
  // certificate trusted, and the request must still fail on the host name.
  const std::string by_name = "https://localhost:" + std::to_string(server.Port()) + "/";
  struct Case {
    const char* what;
    std::string anchor;
    std::string url;
    bool answered;
  };
  const Case cases[] = {
      {"no anchor: refused as before", "", by_address, false},
      {"the server's certificate as anchor", server_certificate.certificate_pem, by_address, true},
      {"the anchor, but another host name", server_certificate.certificate_pem, by_name, false},
      {"another certificate as anchor", other.certificate_pem, by_address, false},
      {"an anchor that is no certificate", "not a certificate", by_address, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Outside the EXPECT_THROW on purpose for the row whose anchor is no certificate: construction
    // has to succeed, and the failure appears when the request is sent.
    CurlHttpClient client({.timeout = 2s, .extra_trust_anchor_pem = c.anchor});
    if (c.answered) {
      EXPECT_EQ(core::BlockOn(runtime.GetExecutor(), client.SendAsync({.url = c.url})).status, 200);
    } else {
      EXPECT_THROW(core::BlockOn(runtime.GetExecutor(), client.SendAsync({.url = c.url})),
                   HttpError);
    }
  }

  CurlHttpClientFactory factory(runtime.GetExecutor(), server_certificate.certificate_pem);
  // Has neither a check nor an anchor of its own, so Make fills in the factory's anchor and the
  // server is accepted.
  const auto plain = factory.Make({.timeout = 2s});
  EXPECT_EQ(core::BlockOn(runtime.GetExecutor(), plain->SendAsync({.url = by_address})).status,
            200);
  // Its check refuses everything. Make leaves the options of a client with a check alone, and the
  // factory's anchor must not overrule that refusal.
  const auto pinned = factory.Make(
      {.timeout = 2s, .certificate_check = [](const PeerCertificates&) { return false; }});
  EXPECT_THROW(core::BlockOn(runtime.GetExecutor(), pinned->SendAsync({.url = by_address})),
               HttpError);
  CurlHttpClientFactory normal(runtime.GetExecutor());
  // Control case: without an anchor the factory's clients refuse the same server. The temporary
  // client lives until the end of the full expression, so it is still there while BlockOn waits.
  EXPECT_THROW(core::BlockOn(runtime.GetExecutor(),
                             normal.Make({.timeout = 2s})->SendAsync({.url = by_address})),
               HttpError);
}

}  // namespace
}  // namespace lumora::http
