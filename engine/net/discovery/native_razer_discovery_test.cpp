#include "engine/net/discovery/native_razer_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/net/discovery/wled_service.h"
#include "testing/test_executor.h"

namespace lumora::net {
namespace {

using namespace std::chrono_literals;
using Sighting = NativeRazerDiscovery::Sighting;

TEST(WledServiceTest, TellsARazerLightFromAWledDevice) {
  struct Case {
    std::vector<std::string> txt;
    int port;
    bool razer;
  };
  const Case cases[] = {
      {{}, 10003, true},
      {{"mac=aabbccddeeff"}, 80, false},
      {{"product=vid_1532&pid_0f1a"}, 80, true},
      {{"VID_153"}, 80, false},
      {{}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WledService::IsRazer(c.txt, c.port), c.razer) << c.port;
  }
}

class RecordingSink final : public NativeRazerDiscovery::IWledSink {
 public:
  void Engage() override { ++engaged; }
  void Commit(std::vector<Sighting> wled) override { commits.push_back(std::move(wled)); }
  int engaged = 0;
  std::vector<std::vector<Sighting>> commits;
};

struct FeedTest : ::testing::Test {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  NativeRazerDiscovery feed{clock};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(FeedTest, EachPassIsSortedIntoRazerSightingsAndWledServices) {
  feed.ConnectWled(sink);
  feed.Engage();
  EXPECT_EQ(sink->engaged, 1);
  feed.BeginBrowse();
  feed.AddBrowsed("chroma", "192.0.2.1", 10003);
  feed.AddBrowsed("marked", "192.0.2.2", 80);
  feed.AddBrowsedTxt("192.0.2.2", "id=VID_1532");
  feed.AddBrowsed("strip", "192.0.2.3", 80);
  feed.AddBrowsedTxt("192.0.2.3", "mac=aabbccddeeff");
  feed.AddBrowsed("no port", "192.0.2.4", 0);
  feed.AddBrowsed("second", "192.0.2.3", 81);  // the first add of an address wins
  feed.AddBrowsed("host name", "strip.local", 80);
  feed.AddBrowsedTxt("192.0.2.9", "lost=1");  // no such address in the pass
  feed.EndBrowse();

  auto razer = executor.Start(feed.DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  ASSERT_TRUE(razer.Done());
  ASSERT_EQ(razer.Value().size(), 2u);
  EXPECT_EQ(razer.Value()[0].Name, "chroma");
  EXPECT_EQ(razer.Value()[1].Txt, std::vector<std::string>{"id=VID_1532"});

  ASSERT_EQ(sink->commits.size(), 1u);
  const std::vector<Sighting>& wled = sink->commits[0];
  ASSERT_EQ(wled.size(), 2u);
  EXPECT_EQ(wled[0], (Sighting{.Name = "strip",
                               .Address = boost::asio::ip::make_address("192.0.2.3"),
                               .Port = 80,
                               .AdvertisedPort = 80,
                               .Txt = {"mac=aabbccddeeff"}}));
  EXPECT_EQ(wled[1].Port, 10003) << "an invalid port takes the Razer default";
  EXPECT_EQ(wled[1].AdvertisedPort, 0);
}

TEST_F(FeedTest, ASinkConnectedLaterIsEngagedAndHandedTheLastWledHalf) {
  feed.Engage();
  feed.BeginBrowse();
  feed.AddBrowsed("strip", "192.0.2.3", 80);
  feed.EndBrowse();
  feed.ConnectWled(sink);
  EXPECT_EQ(sink->engaged, 1);
  ASSERT_EQ(sink->commits.size(), 1u);
  EXPECT_EQ(sink->commits[0].size(), 1u);
}

TEST_F(FeedTest, BeforeTheFirstPassCallersWaitTheirWindow) {
  auto before_engage = executor.Start(feed.DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  ASSERT_TRUE(before_engage.Done());
  EXPECT_TRUE(before_engage.Value().empty());

  feed.Engage();
  auto waiting = executor.Start(feed.DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  EXPECT_FALSE(waiting.Done());
  executor.AdvanceAndRun(clock, 3s);
  ASSERT_TRUE(waiting.Done());
  EXPECT_TRUE(waiting.Value().empty());

  auto woken = executor.Start(feed.DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  feed.BeginBrowse();
  feed.AddBrowsed("chroma", "192.0.2.1", 10003);
  feed.EndBrowse();
  executor.RunUntilIdle();
  ASSERT_TRUE(woken.Done());
  EXPECT_EQ(woken.Value().size(), 1u);
}

}  // namespace
}  // namespace lumora::net
