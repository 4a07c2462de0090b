/*
 * Tests ObsSceneSource at two levels. The ObsHandle cases feed single JSON messages to the static
 * Handle on the test thread and check the reply, the session and what a recording listener was
 * told, with no socket involved. The ObsAgainstFake cases start RunAsync on a runtime against a
 * fake server on loopback, poll the listener for the expected reports and read the final status
 * from a future. Timers in those runs follow a virtual clock that moves only when a test advances
 * it.
 */
#include "engine/scenes/links/obs_scene_source.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <future>
#include <mutex>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/obs/fake_obs_server.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes::links {
namespace {

using namespace std::chrono_literals;

// In the fixture's tests reports arrive on runtime threads while the test thread polls, so the
// callbacks lock and Currents and Catalogues return copies. The ObsHandle tests read the fields
// directly, since there Handle calls the listener on the test's own thread.
class RecordingListener final : public ISceneSourceListener {
 public:
  void Catalogue(const std::vector<ExternalScene>& scenes) override {
    std::lock_guard lock(mu);
    catalogues.push_back(scenes);
  }
  void Current(const std::string& id, bool force) override {
    std::lock_guard lock(mu);
    currents.emplace_back(id, force);
  }
  void Renamed(const std::string& old_id, const std::string& new_id,
               const std::string& name) override {
    std::lock_guard lock(mu);
    renames.push_back({old_id, new_id, name});
  }
  std::vector<std::pair<std::string, bool>> Currents() {
    std::lock_guard lock(mu);
    return currents;
  }
  std::vector<std::vector<ExternalScene>> Catalogues() {
    std::lock_guard lock(mu);
    return catalogues;
  }
  std::mutex mu;
  std::vector<std::vector<ExternalScene>> catalogues;
  std::vector<std::pair<std::string, bool>> currents;
  std::vector<std::vector<std::string>> renames;
};

std::optional<std::string> Feed(ObsSession& session, RecordingListener& listener,
                                const std::string& text) {
  return ObsSceneSource::Handle(boost::json::parse(text), session, listener);
}

std::string Response(const std::string& id, const std::string& data) {
  return R"({"op":7,"d":{"requestId":")" + id + R"(","responseData":)" + data + "}}";
}

// The indices run 0, 2, 1, 3, so array order differs from index order. One has no usable uuid, and
// the last entry has neither name nor uuid.
constexpr auto kThreeScenes =
    R"({"currentProgramSceneName":"Two","currentProgramSceneUuid":"u2","scenes":[)"
    R"({"sceneIndex":0,"sceneName":"Zero","sceneUuid":"u0"},)"
    R"({"sceneIndex":2,"sceneName":"Two","sceneUuid":"u2"},)"
    R"({"sceneIndex":1,"sceneName":"One","sceneUuid":""},)"
    R"({"sceneIndex":3,"sceneName":null,"sceneUuid":null}]})";

TEST(ObsHandle, IdentifiesWithoutPasswordAndAsksForTheFirstList) {
  ObsSession session;
  RecordingListener listener;
  // The hello carries a challenge but the session has no password, so the reply omits the
  // authentication field and leaves any refusal to the server.
  EXPECT_EQ(Feed(session, listener,
                 R"({"op":0,"d":{"rpcVersion":1,"authentication":{"salt":"s","challenge":"c"}}})"),
            R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":6}})");
  EXPECT_EQ(Feed(session, listener, R"({"op":2,"d":{}})"),
            R"({"op":6,"d":{"requestType":"GetSceneList","requestId":"first:1"}})");
  EXPECT_TRUE(session.Identified);
}

TEST(ObsHandle, AnEmptyPasswordStillAnswersTheChallenge) {
  ObsSession session;
  // Having a password at all decides whether the challenge is answered, not its length. A null
  // salt is accepted too, while a hello without a challenge throws.
  session.Password = "";
  RecordingListener listener;
  const auto identify =
      Feed(session, listener, R"({"op":0,"d":{"authentication":{"salt":null,"challenge":"c"}}})");
  EXPECT_EQ(*identify, R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":6,"authentication":")" +
                           testing::FakeObsServer::Authentication("", "", "c") + "\"}}");
  EXPECT_THROW(Feed(session, listener, R"({"op":0,"d":{"authentication":{"salt":"s"}}})"),
               ObsMessageError);
}

TEST(ObsHandle, OrdersScenesFromTheTopAndTakesNamesWithoutUuids) {
  ObsSession session;
  RecordingListener listener;
  Feed(session, listener, R"({"op":2,"d":{}})");
  Feed(session, listener, Response("first:1", kThreeScenes));
  ASSERT_EQ(listener.catalogues.size(), 1u);
  // Sorted by sceneIndex from high to low: Two (2), One (1), Zero (0). The nameless entry at index
  // 3 would come first but is dropped, and One takes its name as its id.
  EXPECT_EQ(listener.catalogues[0],
            (std::vector<ExternalScene>{{"u2", "Two"}, {"One", "One"}, {"u0", "Zero"}}));
  EXPECT_EQ(listener.currents, (std::vector<std::pair<std::string, bool>>{{"u2", false}}));
}

TEST(ObsHandle, TheFirstAnswerReportsNoCurrentSceneAfterAProgramSwitch) {
  ObsSession session;
  RecordingListener listener;
  Feed(session, listener, R"({"op":2,"d":{}})");
  // The event arrives before the answer to first:1, which still names Two as the program scene.
  // Reporting Two afterwards would undo the switch, so One stays the only report.
  Feed(
      session, listener,
      R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventData":{"sceneName":"One"}}})");
  Feed(session, listener, Response("first:1", kThreeScenes));
  EXPECT_EQ(listener.currents, (std::vector<std::pair<std::string, bool>>{{"One", true}}));
}

TEST(ObsHandle, IgnoresStaleAndMalformedRequestIds) {
  ObsSession session;
  RecordingListener listener;
  Feed(session, listener, R"({"op":2,"d":{}})");
  for (int i = 0; i < 3; ++i)
    Feed(session, listener, R"({"op":5,"d":{"eventType":"SceneCreated"}})");
  EXPECT_EQ(session.RequestCount, 4u);
  Feed(session, listener, Response("refresh:4", kThreeScenes));
  // refresh:3 is older than the applied 4; the others have a wrong shape, a number that does not
  // parse or an unknown tag. They are skipped without an exception, so a stray answer does not end
  // the connection.
  const char* ignored[] = {"refresh:3", "refresh:4:1", "refresh:x5", "refresh:-5",
                           "other:5",   "refresh",     "refresh:"};
  for (const auto* id : ignored) Feed(session, listener, Response(id, kThreeScenes));
  EXPECT_EQ(listener.catalogues.size(), 1u);
  Feed(session, listener, Response("refresh:4", kThreeScenes));
  EXPECT_EQ(listener.catalogues.size(), 2u) << "the same number again is not older";
}

TEST(ObsHandle, ACollectionChangeDropsOlderAnswersAndForcesTheNewCurrentScene) {
  ObsSession session;
  RecordingListener listener;
  Feed(session, listener, R"({"op":2,"d":{}})");
  Feed(session, listener, Response("first:1", kThreeScenes));
  EXPECT_EQ(Feed(session, listener, R"({"op":5,"d":{"eventType":"SceneListChanged"}})"),
            R"({"op":6,"d":{"requestType":"GetSceneList","requestId":"refresh:2"}})");
  // From here until CurrentSceneCollectionChanged, SceneRemoved asks for no list, but a rename
  // still reaches the listener.
  Feed(session, listener, R"({"op":5,"d":{"eventType":"CurrentSceneCollectionChanging"}})");
  EXPECT_EQ(Feed(session, listener, R"({"op":5,"d":{"eventType":"SceneRemoved"}})"), std::nullopt);
  EXPECT_EQ(
      Feed(
          session, listener,
          R"({"op":5,"d":{"eventType":"SceneNameChanged","eventData":{"sceneName":"b","oldSceneName":"a"}}})"),
      std::nullopt);
  EXPECT_EQ(
      Feed(session, listener, R"({"op":5,"d":{"eventType":"CurrentSceneCollectionChanged"}})"),
      R"({"op":6,"d":{"requestType":"GetSceneList","requestId":"collection:3"}})");
  // Number 2 is newer than the applied 1, so age alone would let it in. It is dropped because it
  // was requested before the collection changed; collection:3 is the first answer accepted again.
  Feed(session, listener, Response("refresh:2", kThreeScenes));
  EXPECT_EQ(listener.catalogues.size(), 1u);
  Feed(session, listener, Response("collection:3", kThreeScenes));
  EXPECT_EQ(listener.catalogues.size(), 2u);
  EXPECT_EQ(listener.currents,
            (std::vector<std::pair<std::string, bool>>{{"u2", false}, {"u2", true}}));
  EXPECT_EQ(listener.renames, (std::vector<std::vector<std::string>>{{"a", "b", "b"}}));
}

TEST(ObsHandle, RenamesWithAUuidKeepTheId) {
  ObsSession session;
  RecordingListener listener;
  Feed(
      session, listener,
      R"({"op":5,"d":{"eventType":"SceneNameChanged","eventData":{"sceneUuid":"u","sceneName":"New","oldSceneName":"Old"}}})");
  // With a uuid the old and new id are equal and only the name changes. Without one the names
  // serve as ids, as in the rename from a to b in the previous test.
  EXPECT_EQ(listener.renames, (std::vector<std::vector<std::string>>{{"u", "u", "New"}}));
}

TEST(ObsHandle, AListAnswerWithoutDataEndsTheConnectionUnlessARefresh) {
  ObsSession session;
  RecordingListener listener;
  // Number 0 is not stale in a new session, whose counters are 0, so it is the missing
  // responseData that a refresh tolerates and a first list does not.
  Feed(session, listener, R"({"op":7,"d":{"requestId":"refresh:0"}})");
  EXPECT_FALSE(session.ListFailed);
  Feed(session, listener, R"({"op":7,"d":{"requestId":"first:1"}})");
  EXPECT_TRUE(session.ListFailed);
}

TEST(ObsHandle, MalformedMessages) {
  // 4294967296 is 2 to the power 32: cut to 32 bits it would read as 0, the hello, so the range
  // has to be checked. The list answers use number 0, which a new session does not treat as stale,
  // so their bodies do get read.
  const char* cases[] = {
      R"([1])",
      R"({"op":"0","d":{}})",
      R"({"op":4294967296,"d":{}})",
      R"({"op":1.5,"d":{}})",
      R"({"op":5,"d":{}})",
      R"({"op":7,"d":{"requestId":"first:0","responseData":{}}})",
      R"({"op":7,"d":{"requestId":"first:0","responseData":{"scenes":[{"sceneName":"a","sceneIndex":"1"}]}}})",
      R"({"op":7,"d":{"requestId":"first:0","responseData":{"scenes":[{"sceneUuid":"a"}]}}})",
      R"({"op":7,"d":{"requestId":"first:0","responseData":{"scenes":[{"sceneName":3}]}}})",
  };
  for (const auto* text : cases) {
    ObsSession session;
    RecordingListener listener;
    EXPECT_THROW(Feed(session, listener, text), ObsMessageError) << text;
  }
  ObsSession session;
  RecordingListener listener;
  // An op code that is not handled is skipped with or without a d, not treated as malformed.
  EXPECT_EQ(Feed(session, listener, R"({"op":9})"), std::nullopt);
  EXPECT_EQ(Feed(session, listener, R"({"op":9,"d":{}})"), std::nullopt);
}

// Works the answer out separately with OpenSSL: password and salt are hashed with SHA-256 and
// Base64-encoded, then the challenge is appended and the result hashed and encoded again.
std::string ComputedAuthentication(const std::string& password, const std::string& salt,
                                   const std::string& challenge) {
  auto b64sha = [](const std::string& text) {
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    // Base64 turns 32 bytes into 11 groups of 4, so 44 characters. EVP_EncodeBlock also writes a
    // closing NUL, which its return value does not count.
    unsigned char out[64];
    const int m = EVP_EncodeBlock(out, digest, static_cast<int>(n));
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(m));
  };
  return b64sha(b64sha(password + salt) + challenge);
}

TEST(ObsAuth, FollowsThePublishedScheme) {
  const std::string password = "supersecretpassword";
  const std::string salt = "lM9Bq8s0EtxU1Q==";
  const std::string challenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
  const auto auth = ObsSceneSource::AuthResponse(password, salt, challenge);
  EXPECT_EQ(auth, ComputedAuthentication(password, salt, challenge));
  EXPECT_EQ(auth.size(), 44u);
}

// Against the fake OBS on loopback.
class ObsAgainstFake : public ::testing::Test {
 protected:
  // Replaces source, so call it again only once the earlier run has ended, because a running
  // coroutine still uses the source it was started on. Exceptions of the run, OperationCanceled
  // included, come out of the future's get().
  std::future<SceneLinkStatus> Run(std::vector<ObsConfig> configs) {
    source = std::make_unique<ObsSceneSource>([configs] { return configs; }, runtime.GetExecutor(),
                                              clock);
    return core::Spawn(runtime.GetExecutor(), source->RunAsync(listener, stop.Token()),
                       boost::asio::use_future);
  }
  void TearDown() override {
    // A test that leaves at a failed ASSERT can still have a run going. It is cancelled and the
    // runtime shut down before the members it refers to are destroyed.
    stop.Cancel();
    runtime.Shutdown();
  }
  testing::VirtualClock clock;
  core::Runtime runtime{2};
  RecordingListener listener;
  core::CancellationSource stop;
  std::unique_ptr<ObsSceneSource> source;
};

TEST_F(ObsAgainstFake, IdentifiesListsAndFollowsTheProgramScene) {
  testing::FakeObsServer obs({});
  obs.SetScenes({{"Intro", "u-intro"}, {"Talk", "u-talk"}}, "Intro");
  auto run = Run({{obs.Port(), std::nullopt, true}});
  ASSERT_TRUE(testing::Eventually([&] { return listener.Catalogues().size() == 1; }));
  // Both messages are in by now, because the catalogue is the answer to the second.
  const auto received = obs.Received();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":6}})");
  EXPECT_EQ(received[1], R"({"op":6,"d":{"requestType":"GetSceneList","requestId":"first:1"}})");
  EXPECT_EQ(listener.Catalogues()[0],
            (std::vector<ExternalScene>{{"u-intro", "Intro"}, {"u-talk", "Talk"}}));
  obs.SwitchProgramScene("Talk");
  ASSERT_TRUE(testing::Eventually([&] { return listener.Currents().size() == 2; }));
  EXPECT_EQ(listener.Currents(),
            (std::vector<std::pair<std::string, bool>>{{"u-intro", false}, {"u-talk", true}}));
  obs.DropAll();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
}

TEST_F(ObsAgainstFake, NamesAreIdsWhenOBSGivesNoUuids) {
  testing::FakeObsServer::Options options;
  options.uuids = false;
  testing::FakeObsServer obs(options);
  obs.SetScenes({{"Intro", ""}, {"Talk", ""}}, "Talk");
  auto run = Run({{obs.Port(), std::nullopt, true}});
  ASSERT_TRUE(testing::Eventually([&] { return listener.Currents().size() == 1; }));
  EXPECT_EQ(listener.Catalogues()[0],
            (std::vector<ExternalScene>{{"Intro", "Intro"}, {"Talk", "Talk"}}));
  EXPECT_EQ(listener.Currents()[0].first, "Talk");
  stop.Cancel();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  // A run cancelled through stop ends with an exception in place of a status.
  EXPECT_THROW(run.get(), core::OperationCanceled);
}

TEST_F(ObsAgainstFake, AnswersThePasswordChallenge) {
  testing::FakeObsServer::Options options;
  options.password = "s3cret";
  testing::FakeObsServer obs(options);
  obs.SetScenes({{"A", "ua"}}, "A");
  auto run = Run({{obs.Port(), std::string("s3cret"), true}});
  ASSERT_TRUE(testing::Eventually([&] { return listener.Catalogues().size() == 1; }));
  EXPECT_EQ(obs.Received()[0],
            R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":6,"authentication":")" +
                ComputedAuthentication("s3cret", options.salt, options.challenge) + "\"}}");
  stop.Cancel();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
}

// Without a password the client identifies with no authentication field; without a drop the
// closing handshake runs to its end.
struct RefusedCase {
  const char* name;
  std::optional<std::string> password;
  std::optional<testing::SocketEnd> drop;
};

// obs-websocket drops a refused client's socket right after its 4009 close, so the client's
// answer meets a reset or an EOF: the close still decides.
TEST_F(ObsAgainstFake, AWrongOrMissingPasswordIsAuthFailedHoweverTheSocketEnds) {
  const RefusedCase cases[] = {
      {"wrong, close handshake", "nope", std::nullopt},
      {"missing, close handshake", std::nullopt, std::nullopt},
      {"wrong, then EOF", "nope", testing::SocketEnd::kEof},
      {"wrong, then reset", "nope", testing::SocketEnd::kReset},
      {"missing, then reset", std::nullopt, testing::SocketEnd::kReset},
  };
  for (const auto& c : cases) {
    testing::FakeObsServer::Options options;
    options.password = "s3cret";
    options.drop_after_refusal = c.drop;
    testing::FakeObsServer obs(options);
    // Whether the client notices the close or the lost socket first can vary with timing, so a
    // single pass would prove little.
    for (int run = 0; run < 20; ++run) {
      auto status = Run({{obs.Port(), c.password, true}});
      ASSERT_EQ(status.wait_for(10s), std::future_status::ready) << c.name << " run " << run;
      EXPECT_EQ(status.get(), SceneLinkStatus::AuthFailed) << c.name << " run " << run;
    }
    if (!c.password)
      EXPECT_EQ(obs.Received()[0], R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":6}})");
  }
}

TEST_F(ObsAgainstFake, TheSecondConfigurationIdentifiesAfterTheFirstIsRefused) {
  testing::FakeObsServer::Options options;
  options.password = "right";
  testing::FakeObsServer obs(options);
  obs.SetScenes({{"A", "ua"}}, "A");
  auto run =
      Run({{obs.Port(), std::string("wrong"), true}, {obs.Port(), std::string("right"), true}});
  ASSERT_TRUE(testing::Eventually([&] { return listener.Catalogues().size() == 1; }));
  // One RunAsync call made both connections: a refusal moves on to the next configuration, and the
  // earlier AuthFailed does not become the result.
  EXPECT_EQ(obs.Connections(), 2u);
  obs.DropAll();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning) << "the identified connection's result";
}

TEST_F(ObsAgainstFake, NoHelloWithinFiveSecondsEndsTheConnection) {
  testing::FakeObsServer::Options options;
  options.silent = true;
  testing::FakeObsServer obs(options);
  auto run = Run({{obs.Port(), std::nullopt, true}});
  ASSERT_TRUE(testing::Eventually([&] { return obs.Connections() == 1; }));
  // Connected: the earliest timer is the handshake limit (the connect limit left with it).
  const auto start = clock.Now();
  // The wait is needed because time advanced before the timer is set does not count towards it.
  // Set after the 4900 ms step, it would be due at 9900 ms, and the second step, to 5100 ms, would
  // not reach it.
  ASSERT_TRUE(testing::Eventually([&] { return clock.NextDue() == start + 5s; }));
  clock.Advance(4900ms);
  EXPECT_EQ(run.wait_for(50ms), std::future_status::timeout);
  clock.Advance(200ms);
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
}

TEST_F(ObsAgainstFake, AnOversizedMessageEndsTheConnectionWithAWarning) {
  testing::ScopedAppLog log;
  testing::FakeObsServer obs({});
  auto run = Run({{obs.Port(), std::nullopt, true}});
  ASSERT_TRUE(testing::Eventually([&] { return obs.Identified() == 1; }));
  obs.SendRaw(std::string(ObsSceneSource::kMaxMessageBytes + 1, ' '));
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
  bool warned = false;
  // rfind with position 0 matches only at the start of a message, so the reason after the prefix
  // may be anything.
  for (const auto& m : log.Messages())
    warned = warned || m.rfind("[scene-links] OBS connection ended: ", 0) == 0;
  EXPECT_TRUE(warned);
}

TEST_F(ObsAgainstFake, NoServerIsServerOffOnlyWhenOBSSaysItIsOff) {
  std::uint16_t port = 0;
  {
    // The fake is destroyed at the end of the block, which leaves a port number where it no longer
    // listens.
    testing::FakeObsServer gone({});
    port = gone.Port();
  }
  // The connection fails alike in each case; only an explicit false turns that into ServerOff, and
  // an unknown setting counts like true.
  const std::pair<std::optional<bool>, SceneLinkStatus> cases[] = {
      {false, SceneLinkStatus::ServerOff},
      {true, SceneLinkStatus::NotRunning},
      {std::nullopt, SceneLinkStatus::NotRunning}};
  for (const auto& [enabled, expected] : cases) {
    auto run = Run({{port, std::nullopt, enabled}});
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(run.get(), expected);
  }
}

}  // namespace
}  // namespace lumora::scenes::links
