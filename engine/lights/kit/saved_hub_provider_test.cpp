#include "engine/lights/kit/saved_hub_provider.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fake_lights.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

struct Record {
  std::string Id;
  std::string Place;  // empty: not usable yet
  // The provider accesses this field by name, while it reaches the others through Hub. A record
  // loaded without a list gets an empty one.
  std::optional<Ids> Hidden;
  bool Unreadable = false;
  std::string Secret;
  bool InSettings = false;
};

class Light final : public testing::FakeLight {
 public:
  using FakeLight::FakeLight;
};

using Sink = IHubLightSink<Light>;

// Offers the hub's lights that are not hidden, on its executor after a start and every resync,
// as a real connection does from its own task.
class Connection {
 public:
  Connection(Record record, Ids light_ids, Sink& sink, core::Executor executor)
      : record(std::move(record)), sink_(sink), executor_(std::move(executor)) {
    for (const auto& id : light_ids) lights_.push_back(std::make_shared<Light>(id));
  }
  void Start() {
    ++starts;
    // Posted, not called directly: the provider calls Start with its lock held, and Offer asks
    // IsHidden, which takes the same non-recursive mutex.
    boost::asio::post(executor_, [this] { Offer(); });
  }
  void Resync() {
    ++resyncs;
    boost::asio::post(executor_, [this] { Offer(); });
  }
  std::vector<std::shared_ptr<Light>> Lights() const { return lights_; }
  core::Task<void> DisposeAsync() {
    // Set before the lights are taken out, so an offer still queued on the executor returns early
    // and puts none of them back.
    disposed = true;
    for (const auto& l : lights_) sink_.Remove(l);
    co_return;
  }

  const Record record;
  int starts = 0;
  int resyncs = 0;
  bool disposed = false;

 private:
  void Offer() {
    if (disposed) return;
    for (const auto& l : lights_) {
      if (sink_.IsHidden(l->Id())) {
        sink_.Remove(l);
      } else {
        sink_.Add(l);
      }
    }
  }
  // The sink is the provider itself, so it must outlive the connection's queued offers.
  Sink& sink_;
  const core::Executor executor_;
  std::vector<std::shared_ptr<Light>> lights_;
};

class Store {
 public:
  std::vector<Record> Load() { return stored; }
  // Marks the caller's records in place; the provider passes a snapshot and copies the mark back
  // through Hub::TakeSaved.
  void Save(std::vector<Record>& records) {
    for (auto& r : records) r.InSettings = true;
    saves.push_back(records);
  }
  std::vector<Record> stored;
  std::vector<std::vector<Record>> saves;
  std::map<std::string, std::string> readable;  // hub id -> the secret the keyring gives now
};

struct Hub {
  using Record = kit::Record;
  using Connection = kit::Connection;
  using Light = kit::Light;
  using Sink = kit::Sink;
  using Store = kit::Store;
  static const std::string& Id(const Record& r) { return r.Id; }
  static std::optional<Record> Loaded(Record r) {
    if (r.Id.empty()) return std::nullopt;
    return r;
  }
  static bool Unreadable(const Record& r) { return r.Unreadable; }
  // A hub with no entry in the map stays unreadable, so a later round tries it again.
  static void RetryRead(Store& store, Record& r) {
    if (auto s = store.readable.find(r.Id); s != store.readable.end()) {
      r.Secret = s->second;
      r.Unreadable = false;
    }
  }
  // Copies the secret and clears the flag only, so the kept record's place and hidden lights stay
  // as they are.
  static void TakeRead(Record& kept, const Record& read) {
    kept.Secret = read.Secret;
    kept.Unreadable = false;
  }
  static void TakeSaved(Record& kept, const Record& saved) { kept.InSettings = saved.InSettings; }
};

class Provider final : public SavedHubProvider<Hub> {
 public:
  Provider(core::LightManager& manager, std::shared_ptr<Store> store, SavedHubEnvironment env)
      : SavedHubProvider(manager, std::move(store), std::move(env),
                         {.tag = "[Hub]",
                          .start = "hub start",
                          .browse = "hub browse",
                          .discovery_window = 3s,
                          .browse_period = 30s}) {}

  core::Task<void> AddAsync(Record record) {
    // Copied first, because the record is moved away in the call that also needs its id.
    const std::string id = record.Id;
    return AddRecordAsync(std::move(record), {}, [id](const Record& r) { return r.Id == id; });
  }
  core::Task<bool> ForgetAsync(std::string id) { return ForgetRecordAsync(std::move(id)); }

  // Must be filled before Start, since each connection copies its list when it is made.
  std::map<std::string, Ids> lights_of;
  std::vector<std::shared_ptr<Connection>> made;
  bool wanted = false;
  std::vector<core::Duration> discoveries;

 private:
  // Called with the provider's lock held, so it must not call Records() or anything else that
  // takes that lock.
  std::shared_ptr<Connection> Connect(const Record& record) override {
    if (record.Place.empty() || record.Unreadable) return nullptr;
    // The cast to Sink is allowed inside the class only, as the provider inherits its sink as a
    // protected base.
    made.push_back(std::make_shared<Connection>(record, lights_of[record.Id],
                                                static_cast<Sink&>(*this), environment_.executor));
    return made.back();
  }
  // Only a light of this maker's own type gives way; any other light with the same id stays.
  bool Replaces(const core::ILight& present) const override {
    return dynamic_cast<const Light*>(&present) != nullptr;
  }
  bool BrowseWantedLocked() const override { return wanted; }
  core::Task<void> DiscoverAndApplyAsync(core::Duration window, core::CancellationToken) override {
    discoveries.push_back(window);
    co_return;
  }
  [[noreturn]] void ThrowDisposed() const override { throw std::logic_error("disposed"); }
  void Unauthorised(const std::string&) override {}
};

class SavedHubProviderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Provider> Make(std::vector<Record> stored) {
    // Set before the provider is built, because its constructor loads the records.
    store_->stored = std::move(stored);
    auto provider = std::make_unique<Provider>(
        manager_, store_, SavedHubEnvironment{executor_.Get(), executor_.Get(), &clock_, {}});
    // Early enough, as the constructor makes no connection. The empty dispatch above makes the
    // provider run its light list actions at once.
    provider->lights_of = {{"a", {"a-1", "a-2"}}, {"b", {"b-1"}}};
    return provider;
  }
  Ids ListedIds() const {
    Ids out;
    for (const auto& l : *manager_.Snapshot()) out.push_back(l->Id());
    std::sort(out.begin(), out.end());
    return out;
  }
  void Dispose(Provider& provider) { executor_.Run(provider.DisposeAsync()); }

  // The provider is a local of each test, so it is destroyed before these members, which its
  // constructor requires of the manager and the clock.
  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  core::LightManager manager_;
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

TEST_F(SavedHubProviderTest, StartConnectsEachUsableSavedHubOnceAndNothingAfterDisposal) {
  auto provider = Make({{.Id = "a", .Place = "10.0.0.1"},
                        {.Id = "a", .Place = "10.0.0.9"},  // a second record of an id is dropped
                        {.Id = "", .Place = "10.0.0.2"},   // the maker refuses it
                        {.Id = "b", .Place = ""}});        // not usable yet
  // Of the four stored records, the repeated "a" and the one with an empty id are dropped, which
  // leaves "a" and "b".
  EXPECT_EQ(provider->Records().size(), 2u);
  EXPECT_TRUE(provider->made.empty()) << "nothing is contacted before Start";
  provider->Start();
  provider->Start();
  executor_.RunUntilIdle();
  // Only "a" is connected: "b" has no place yet, and the second Start finds the provider already
  // started.
  ASSERT_EQ(provider->made.size(), 1u);
  EXPECT_EQ(provider->made[0]->record.Place, "10.0.0.1");
  EXPECT_EQ(provider->made[0]->starts, 1);
  EXPECT_EQ(ListedIds(), (Ids{"a-1", "a-2"}));

  Dispose(*provider);
  EXPECT_TRUE(provider->made[0]->disposed);
  EXPECT_TRUE(ListedIds().empty()) << "a disposed connection takes its lights out";
  provider->Start();
  executor_.RunUntilIdle();
  EXPECT_EQ(provider->made.size(), 1u);
  // The disposed flag is checked before the records or the store are touched.
  EXPECT_THROW(executor_.Run(provider->AddAsync({.Id = "b", .Place = "x"})), std::logic_error);
}

TEST_F(SavedHubProviderTest, AddingAHubAgainReplacesItsRecordAndConnectionAndShowsAllItsLights) {
  auto provider = Make({{.Id = "a", .Place = "10.0.0.1", .Hidden = Ids{"a-2"}}});
  int changes = 0;
  auto changed = provider->SavedConnectionsChanged().Subscribe([&] { ++changes; });
  provider->Start();
  executor_.RunUntilIdle();
  EXPECT_EQ(ListedIds(), (Ids{"a-1"}));

  // The new record arrives with "a-1" hidden, but adding clears that list, so both lights are
  // offered.
  executor_.Run(provider->AddAsync({.Id = "a", .Place = "10.0.0.7", .Hidden = Ids{"a-1"}}));
  ASSERT_EQ(provider->made.size(), 2u);
  EXPECT_TRUE(provider->made[0]->disposed);
  EXPECT_EQ(provider->made[1]->record.Place, "10.0.0.7");
  EXPECT_EQ(ListedIds(), (Ids{"a-1", "a-2"})) << "a hub paired again hides nothing";
  ASSERT_EQ(provider->Records().size(), 1u);
  EXPECT_TRUE(provider->Records()[0].InSettings) << "where the save put it is kept";
  // Dropping the old record and adding the new one share a single save and a single change notice.
  ASSERT_EQ(store_->saves.size(), 1u);
  EXPECT_EQ(changes, 1);
  Dispose(*provider);
}

TEST_F(SavedHubProviderTest, RemovingLightsHidesThemAndTheLastOneForgetsTheHub) {
  auto provider = Make({{.Id = "a", .Place = "10.0.0.1"}, {.Id = "b", .Place = "10.0.0.2"}});
  provider->Start();
  executor_.RunUntilIdle();
  ASSERT_EQ(provider->made.size(), 2u);
  // Refers to an element of the vector, so it holds only while no further connection is made.
  const auto& a = provider->made[0];

  // No connection has this light, so the call answers false before it saves anything.
  EXPECT_FALSE(executor_.Run(provider->TryRemoveLightAsync("nobody's")));
  EXPECT_TRUE(executor_.Run(provider->TryRemoveLightAsync("a-1")));
  EXPECT_EQ(ListedIds(), (Ids{"a-2", "b-1"}));
  // "a-2" is still visible, so the hub is kept and asked to offer its lights again.
  EXPECT_EQ(a->resyncs, 1);
  EXPECT_EQ(store_->saves.back()[0].Hidden, (Ids{"a-1"}));

  // Now "a-1" and "a-2" are both hidden, so the hub is forgotten, and a forgotten hub gets no
  // resync: the count stays at 1.
  EXPECT_TRUE(executor_.Run(provider->TryRemoveLightAsync("a-2")));
  EXPECT_TRUE(a->disposed) << "a hub with every light hidden is forgotten";
  EXPECT_EQ(a->resyncs, 1);
  ASSERT_EQ(provider->Records().size(), 1u);
  EXPECT_EQ(provider->Records()[0].Id, "b");
  EXPECT_EQ(ListedIds(), (Ids{"b-1"}));

  EXPECT_TRUE(executor_.Run(provider->ForgetAsync("b")));
  // The record is already gone, so the second call answers false.
  EXPECT_FALSE(executor_.Run(provider->ForgetAsync("b")));
  EXPECT_TRUE(ListedIds().empty());
  Dispose(*provider);
}

TEST_F(SavedHubProviderTest, TheBrowseLoopRetriesUnreadableSecretsAndAsksDiscoveryWhenWanted) {
  auto provider = Make({{.Id = "a", .Place = "10.0.0.1", .Unreadable = true}});
  provider->Start();
  executor_.RunUntilIdle();
  EXPECT_TRUE(provider->made.empty()) << "a hub whose secret waits is not connected";
  EXPECT_TRUE(provider->discoveries.empty());

  store_->readable["a"] = "s3cret";
  provider->wanted = true;
  // One browse period passes, which gives one more round: the secret is read, the hub is
  // connected, and discovery is asked once with the 3s window.
  executor_.AdvanceAndRun(clock_, 30s);
  ASSERT_EQ(provider->made.size(), 1u);
  EXPECT_EQ(provider->made[0]->record.Secret, "s3cret");
  EXPECT_FALSE(provider->Records()[0].Unreadable);
  EXPECT_EQ(provider->discoveries, (std::vector<core::Duration>{3s}));
  Dispose(*provider);
}

TEST_F(SavedHubProviderTest, AHubLightReplacesOnlyAnEarlierLightItsMakerGivesWayFor) {
  const auto other_kind = std::make_shared<testing::FakeLight>("a-1");
  const auto stale = std::make_shared<Light>("a-2");
  manager_.Add(other_kind);
  manager_.Add(stale);
  auto provider = Make({{.Id = "a", .Place = "10.0.0.1"}});
  provider->Start();
  executor_.RunUntilIdle();
  ASSERT_EQ(provider->made.size(), 1u);
  // Keeps the object behind each id, since the ids alone can't tell a replaced light from the one
  // that was there before.
  std::map<std::string, const core::ILight*> listed;
  for (const auto& l : *manager_.Snapshot()) listed[l->Id()] = l.get();
  EXPECT_EQ(listed["a-1"], other_kind.get()) << "a light of another kind keeps its place";
  EXPECT_EQ(listed["a-2"], provider->made[0]->Lights()[1].get()) << "a rebuilt light replaces";
  Dispose(*provider);
  // The connection also removes its own "a-1", but that object never entered the list, so the
  // other light with that id remains.
  EXPECT_EQ(ListedIds(), (Ids{"a-1"})) << "only the hub's own objects leave";
}

}  // namespace
}  // namespace lumora::lights::kit
