#include "engine/lights/tuya/tuya_pairing_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_sightings.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/tuya/fake_tuya_device.h"
#include "testing/tuya/tuya_test_loop.h"
#include "testing/virtual_clock.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using V = TuyaDpValue;
using State = TuyaPairingState;

// 20 characters, a length the flow accepts; the input cases below show 19 and 23 being turned
// down.
constexpr char kId[] = "bf0123456789abcdefgh";
// Exactly 16 characters, as the key check demands.
constexpr char kKey[] = "0123456789abcdef";
// Expected both when the connection is refused and when the reads at a typed address run out of
// time.
constexpr char kRefusedAt[] =
    "Couldn't reach a light at 10.0.0.9. Check it is switched on and on this network.";

// Points from which the flow can work out a layout with white, so a pairing that reads them goes
// on to the save.
const TuyaDpMap kWhiteLight{{"20", V::Of(true)}, {"21", V::Of("white")}, {"22", V::Of(500)}};

// Canned broadcasts heard at once.
class CannedDiscovery final : public ITuyaDiscovery {
 public:
  // Ignores the window and the token and never suspends, so a search with it ends without the
  // clock moving.
  core::Task<std::vector<TuyaDiscoveredDevice>> DiscoverAsync(core::Duration,
                                                              core::CancellationToken) override {
    // Copies the member, so the same devices are heard again by a later search until the test
    // changes the list.
    co_return heard;
  }
  std::vector<TuyaDiscoveredDevice> heard;
};

// One scripted answer per read, in order; a read without one waits for its cancellation.
struct ScriptedReads {
  // One of the two must be set: the reader throws the error if there is one and otherwise
  // dereferences the points without a check.
  struct Answer {
    std::optional<TuyaDpMap> points;
    std::exception_ptr error;
  };
  std::vector<Answer> answers;
  // Its size is also the index of the next answer, so a test that replaces the answers midway must
  // empty this list too.
  std::vector<TuyaEndpoint> tried;
};

ScriptedReads::Answer Points(TuyaDpMap points) { return {std::move(points), nullptr}; }
// The exception is stored under the type E, and the flow picks its text by that type, so pass the
// exact exception and not a base of it.
template <class E>
ScriptedReads::Answer Error(E error) {
  return {std::nullopt, std::make_exception_ptr(error)};
}
// The error a connect gives when the address answers but nothing listens on the port.
ScriptedReads::Answer Refused() {
  return Error(boost::system::system_error(boost::asio::error::connection_refused));
}

// The flow is the last field, so it is destroyed before the loop and the fields that its callbacks
// reach through `this`. Set the scripted fields before starting a step: a step may run to its end
// inside Start.
class TuyaPairingFlowTest : public ::testing::Test {
 protected:
  TuyaPairingFlowTest() {
    flow_ = std::make_unique<TuyaPairingFlow>(
        [this](TuyaLightRecord record, core::CancellationToken) -> core::Task<void> {
          // Recorded before the scripted error is thrown, so a failed save also leaves its record
          // here.
          added_.push_back(record);
          if (add_error_) std::rethrow_exception(add_error_);
          co_return;
        },
        discovery_,
        [this](TuyaEndpoint endpoint, core::CancellationToken token) -> core::Task<TuyaDpMap> {
          // Taken before the push, so the first read gets index 0. The read is counted as soon as
          // it begins, even if it never answers.
          const std::size_t n = reads_.tried.size();
          reads_.tried.push_back(endpoint);
          if (n >= reads_.answers.size()) {
            // Far longer than the flow's 6 s limit, so the read ends by its token. A test must not
            // let the 24 hours pass: the next line would then index past the answers.
            co_await core::Delay(loop_.Clock(), std::chrono::hours(24), token);
          }
          const ScriptedReads::Answer answer = reads_.answers[n];
          if (answer.error) std::rethrow_exception(answer.error);
          co_return *answer.points;
        },
        [this](TuyaLightRecord record,
               core::CancellationToken) -> core::Task<std::optional<boost::asio::ip::address>> {
          // Keeps the record as the flow passed it, so a test can check which address it held
          // during the key search.
          located_.push_back(record);
          if (locate_error_) std::rethrow_exception(locate_error_);
          co_return located_at_;
        },
        sightings_, loop_.Clock());
  }

  // Starts an operation without waiting for it; its failure, if any, lands in `fault_`.
  void Start(core::Task<void> task) {
    // The handler gets a null pointer when the step ends normally and the exception when it
    // faults.
    core::Spawn(loop_.Executor(), std::move(task), [this](std::exception_ptr e) {
      // Holds the outcome of the step that ended last; a later normal end sets it back to null.
      fault_ = e;
      ++ended_;
    });
    // Runs what is ready and returns even if the step still waits on the clock, which is how a
    // test sees the flow in Connecting.
    loop_.Run();
  }
  // Pairs as from typed texts: no entry address, not from an entry, no category. With `typed`
  // empty, the address has to come from a listed device or the key search.
  void Pair(std::string id, std::string key, std::string typed = "", std::string name = "") {
    Start(flow_->PairExactAsync(std::move(id), std::move(key), std::move(typed), std::move(name),
                                std::nullopt, false, std::nullopt));
  }
  // Runs a whole search, so that a following Pair with kId finds this device among the candidates.
  // A device on an unsupported protocol has no version, only the announced text, such as "3.1".
  void Listed(std::optional<TuyaVersion> version, const char* address = "10.0.0.7",
              std::optional<std::string> announced = std::nullopt) {
    discovery_->heard = {{kId, make_address(address), version, "keyproduct", announced}};
    Start(flow_->SearchAsync());
  }
  std::vector<TuyaVersion> TriedVersions() const {
    std::vector<TuyaVersion> out;
    for (const TuyaEndpoint& e : reads_.tried) out.push_back(e.Version);
    return out;
  }
  State StateNow() const { return flow_->Snapshot().State; }
  std::string MessageNow() const { return flow_->Snapshot().Message; }

  testing::TuyaTestLoop loop_;
  std::shared_ptr<CannedDiscovery> discovery_ = std::make_shared<CannedDiscovery>();
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  ScriptedReads reads_;
  std::vector<TuyaLightRecord> added_;
  // Null lets the save succeed.
  std::exception_ptr add_error_;
  std::vector<TuyaLightRecord> located_;
  // Empty means that the key search finds no light.
  std::optional<boost::asio::ip::address> located_at_;
  std::exception_ptr locate_error_;
  std::exception_ptr fault_;
  // Counts steps that were cancelled as well as those that ran to their end.
  int ended_ = 0;
  std::unique_ptr<TuyaPairingFlow> flow_;
};

struct InputCase {
  const char* what;
  std::string id;
  std::string key;
  std::string typed;
  const char* message;
};

class TuyaPairingInputTest : public TuyaPairingFlowTest,
                             public ::testing::WithParamInterface<InputCase> {};

// Both lists must be checked: a pairing with an address goes to the reader, one without goes to
// the locator. With only the first check, a bad key and no address could start a key search
// unnoticed.
TEST_P(TuyaPairingInputTest, TheTextsAreCheckedBeforeAnyTraffic) {
  const InputCase& c = GetParam();
  Pair(c.id, c.key, c.typed);
  EXPECT_EQ(StateNow(), State::Failed) << c.what;
  EXPECT_EQ(MessageNow(), c.message) << c.what;
  EXPECT_THAT(reads_.tried, IsEmpty()) << c.what;
  EXPECT_THAT(located_, IsEmpty()) << c.what;
}

constexpr char kBadId[] =
    "Enter the light's device ID: the Virtual ID under Device Information in Smart Life.";
constexpr char kBadKey[] = "Paste the light's local key: 16 characters.";
constexpr char kBadAddress[] =
    "Enter the light's address as numbers, such as 192.168.1.40, or leave it empty.";

// The id with a dash has the right 20 characters, so only the dash can fail it. The key with the
// accented letter has 15 characters but 16 bytes in UTF-8, so a check of the byte length alone
// would let it through.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TuyaPairingInputTest,
    ::testing::Values(
        InputCase{"an id of 19 characters", "bf0123456789abcdefg", kKey, "", kBadId},
        InputCase{"an id of 23 characters", "bf0123456789abcdefghijk", kKey, "", kBadId},
        InputCase{"an id with a dash", "bf0123456789-bcdefgh", kKey, "", kBadId},
        InputCase{"a key of 15 characters", kId, "0123456789abcde", "", kBadKey},
        InputCase{"a key with a letter outside ASCII", kId, "0123456789abcd\u00e9", "", kBadKey},
        InputCase{"an address past 255", kId, kKey, "192.168.1.400", kBadAddress},
        InputCase{"a host name", kId, kKey, "lamp.local", kBadAddress}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The devices are heard as bfz, bfa, bfz, so the expected list shows both the sorting and the
// dropping of the second bfz, along with its other address and version.
TEST_F(TuyaPairingFlowTest, ASearchKeepsOneDevicePerIdInIdOrder) {
  discovery_->heard = {{"bfz", make_address("10.0.0.3"), TuyaVersion::V33, {}, "3.3"},
                       {"bfa", make_address("10.0.0.1"), TuyaVersion::V35, {}, "3.5"},
                       {"bfz", make_address("10.0.0.4"), TuyaVersion::V34, {}, "3.4"}};
  Start(flow_->SearchAsync());
  const TuyaPairingSnapshot s = flow_->Snapshot();
  EXPECT_EQ(s.State, State::Found);
  EXPECT_EQ(s.Message, "");
  ASSERT_EQ(s.Candidates.size(), 2u);
  EXPECT_EQ(s.Candidates[0].DevId, "bfa");
  EXPECT_EQ(s.Candidates[1].Address.to_string(), "10.0.0.3") << "the first heard is kept";
  // A search that hears nothing has a text of its own, where a search with results leaves the
  // message empty.
  discovery_->heard.clear();
  Start(flow_->SearchAsync());
  EXPECT_EQ(MessageNow(), "No lights found on this network. Enter the device ID.");
  flow_->Cancel();
  EXPECT_EQ(StateNow(), State::Idle);
  EXPECT_THAT(flow_->Snapshot().Candidates, IsEmpty());
}

// Only one answer is scripted. Were V35 tried first, as for a typed address, it would take that
// answer and the record would say 3.5 instead of 3.4. The blanks around the name are trimmed
// before it is shown and saved.
TEST_F(TuyaPairingFlowTest, AListedDeviceIsReadOnlyInItsVersionAtItsAddress) {
  Listed(TuyaVersion::V34);
  reads_.answers = {Points(kWhiteLight)};
  Pair(kId, kKey, "", " Desk lamp ");
  EXPECT_THAT(TriedVersions(), ElementsAre(TuyaVersion::V34));
  EXPECT_EQ(reads_.tried[0].Address.to_string(), "10.0.0.7");
  EXPECT_EQ(StateNow(), State::Paired);
  EXPECT_EQ(MessageNow(), "Paired Desk lamp. It will appear in a moment.");
  EXPECT_EQ(flow_->Snapshot().PairedName, "Desk lamp");
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].Version, "3.4");
  EXPECT_EQ(added_[0].Address, "10.0.0.7");
  EXPECT_EQ(added_[0].Name, "Desk lamp");
  EXPECT_TRUE(added_[0].HasWhite) << "the layout read from the points";
}

// No answers are scripted, so each read lasts until the flow cuts it off: V35 from 0 to 6 s, V34
// to 12 s, V33 to 18 s. The blanks around the typed address are trimmed.
TEST_F(TuyaPairingFlowTest, ATypedAddressTriesEveryVersionForSixSecondsEach) {
  Pair(kId, kKey, " 10.0.0.9 ");
  EXPECT_EQ(StateNow(), State::Connecting);
  EXPECT_EQ(MessageNow(), "Connecting to the light\u2026");
  EXPECT_THAT(TriedVersions(), ElementsAre(TuyaVersion::V35));
  loop_.Advance(5999ms);
  EXPECT_EQ(reads_.tried.size(), 1u);
  loop_.Advance(1ms);
  EXPECT_THAT(TriedVersions(), ElementsAre(TuyaVersion::V35, TuyaVersion::V34));
  // Covers the two remaining reads, 6 s each, and so ends just as the flow gives up.
  loop_.Advance(12s);
  EXPECT_THAT(TriedVersions(), ElementsAre(TuyaVersion::V35, TuyaVersion::V34, TuyaVersion::V33));
  EXPECT_EQ(reads_.tried[2].Address.to_string(), "10.0.0.9");
  // Running out of time is no rejection of the key.
  EXPECT_EQ(StateNow(), State::Failed);
  // Unlike a reply time-out thrown by the reader itself, which counts as a rejected key in the
  // cases further down.
  EXPECT_EQ(MessageNow(), kRefusedAt);
  // A pairing that fails for a foreseen reason ends its step normally; the failure shows only in
  // the snapshot.
  EXPECT_EQ(fault_, nullptr);
}

struct ReadCase {
  const char* what;
  ScriptedReads::Answer first;
  bool from_entry;
  // How many versions are tried before the flow gives up: 1 or 3.
  std::size_t reads;
  std::string message;
};

class TuyaPairingReadTest : public TuyaPairingFlowTest,
                            public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TuyaPairingReadTest, EachFailureOfTheReadHasItsText) {
  const ReadCase& c = GetParam();
  // The same answer for each of the three versions, so no read is left waiting and the clock need
  // not move.
  reads_.answers = {c.first, c.first, c.first};
  if (c.from_entry) {
    Start(flow_->PairEntryAsync(TuyaEntry{"Lamp", kId, kKey, "10.0.0.9", std::nullopt}, ""));
  } else {
    Pair(kId, kKey, "10.0.0.9");
  }
  EXPECT_EQ(StateNow(), State::Failed) << c.what;
  EXPECT_EQ(MessageNow(), c.message) << c.what;
  EXPECT_EQ(reads_.tried.size(), c.reads) << c.what;
  // One sighting for the whole pairing, even after three failed reads.
  ASSERT_EQ(sightings_->All().size(), 1u) << c.what;
  EXPECT_EQ(sightings_->All()[0].brand, core::LightBrand::Tuya);
  EXPECT_EQ(sightings_->All()[0].kind, core::SightingKind::Failed);
  EXPECT_EQ(sightings_->All()[0].stage, core::SightingStage::Pairing);
  EXPECT_NE(sightings_->All()[0].failure, nullptr);
  EXPECT_THAT(added_, IsEmpty());
}

constexpr char kTypedRejected[] =
    "The light rejected that key. Check that you copied it in full, or fetch a new key if you "
    "re-paired it in Smart Life.";
// Without the advice about copying the key, since an entry's key was not typed.
constexpr char kEntryRejected[] =
    "The light rejected its key. Fetch a new key if you re-paired it in Smart Life.";

// A refused connection ends the attempt after V35, because the port would refuse the other
// versions as well. The other failures may come from speaking the wrong version, so V34 and V33
// are tried too before the key is called rejected.
INSTANTIATE_TEST_SUITE_P(
    Reads, TuyaPairingReadTest,
    ::testing::Values(ReadCase{"refused: the first version only", Refused(), false, 1, kRefusedAt},
                      ReadCase{"a reply time-out is a rejection",
                               Error(TuyaTimeoutException("No reply within 5 s.")), false, 3,
                               kTypedRejected},
                      ReadCase{"a closed link is a rejection",
                               Error(TuyaIoException("The light closed the connection.")), false, 3,
                               kTypedRejected},
                      ReadCase{"a bad proof is a rejection", Error(TuyaWrongKeyException()), true,
                               3, kEntryRejected},
                      ReadCase{"a tag that does not match is a rejection",
                               Error(TuyaProtocolException("GCM tag mismatch")), true, 3,
                               kEntryRejected}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(TuyaPairingFlowTest, AnOutOfDateEntryAddressIsFoundByKey) {
  reads_.answers = {Refused(), Points(kWhiteLight)};
  located_at_ = make_address("10.0.0.20");
  Start(flow_->PairEntryAsync(TuyaEntry{"Porch", kId, kKey, "10.0.0.9", "dj"}, " "));
  ASSERT_EQ(located_.size(), 1u);
  EXPECT_EQ(located_[0].Address, "0.0.0.0");
  EXPECT_EQ(reads_.tried.back().Address.to_string(), "10.0.0.20");
  EXPECT_EQ(StateNow(), State::Paired);
  EXPECT_EQ(MessageNow(), "Paired Porch. It will appear in a moment.");
  ASSERT_EQ(added_.size(), 1u);
  // The address that answered is saved, not the one in the entry.
  EXPECT_EQ(added_[0].Address, "10.0.0.20");
}

// No search ran before, so there is no typed, listed or entry address, and the flow goes straight
// to the locator. It finds nothing, so there is nowhere to read.
TEST_F(TuyaPairingFlowTest, WithoutAnAddressTheLightIsLookedForByKey) {
  Pair(kId, kKey);
  EXPECT_EQ(located_.size(), 1u);
  EXPECT_EQ(StateNow(), State::Failed);
  EXPECT_EQ(MessageNow(),
            "Couldn't find a light that accepts that key on this network. Check the key, or enter "
            "the light's address.");
  EXPECT_THAT(reads_.tried, IsEmpty());
}

TEST_F(TuyaPairingFlowTest, AnUnknownLayoutAnOldProtocolAndAFailedSaveHaveTheirTexts) {
  // The read succeeds, but these points give no layout; that is reported as Unsupported, not as
  // Failed.
  reads_.answers = {Points({{"1", V::Of(true)}, {"9", V::Of("x")}})};
  Pair(kId, kKey, "10.0.0.9");
  EXPECT_EQ(MessageNow(), "Connected, but Lumora can't set this light's brightness or colour.");
  ASSERT_EQ(sightings_->All().size(), 1u);
  EXPECT_EQ(sightings_->All()[0].kind, core::SightingKind::Unsupported);

  // The only scripted answer is used up, so a read would hang in Connecting. Getting the text at
  // once shows that the protocol is refused before any read.
  Listed(std::nullopt, "10.0.0.7", "3.1");
  Pair(kId, kKey);
  EXPECT_EQ(MessageNow(), "This light uses Tuya protocol 3.1, which isn't supported.");
  EXPECT_EQ(sightings_->All().back().kind, core::SightingKind::Unsupported);
  // The product key comes from the listed device, as no points were read here.
  EXPECT_EQ(sightings_->All().back().PayloadAs<TuyaDpsPayload>()->product_key, "keyproduct");

  // The 3.1 device was listed under the same id, and must not decide the next pairing.
  flow_->Cancel();
  // Both lists are replaced. One read is already on record, so with new answers alone the next
  // read would look for index 1 and wait instead of taking index 0.
  reads_ = {{Points(kWhiteLight)}, {}};
  add_error_ = std::make_exception_ptr(std::runtime_error("the settings file is read-only"));
  Pair(kId, kKey, "10.0.0.9");
  EXPECT_EQ(MessageNow(),
            "Connected, but the light couldn't be saved: the settings file is read-only");
}

// The pairing hangs in its first read when the search takes over. The 30 s exceed the 18 s that
// three reads would last, so a pairing still running would show more reads or a Failed state by
// then.
TEST_F(TuyaPairingFlowTest, ASupersededPairingChangesNothing) {
  Pair(kId, kKey, "10.0.0.9");
  EXPECT_EQ(StateNow(), State::Connecting);
  Start(flow_->SearchAsync());
  EXPECT_EQ(StateNow(), State::Found);
  loop_.Advance(30s);
  EXPECT_EQ(StateNow(), State::Found);
  EXPECT_EQ(reads_.tried.size(), 1u) << "the pairing stopped with its first read";
  EXPECT_EQ(fault_, nullptr);
  // The search and the cancelled pairing: the latter ends too and is not left waiting.
  EXPECT_EQ(ended_, 2);
}

// The step both shows the failure and passes the exception on. Without the first the page would
// stay in Connecting; without the second the caller would not learn of the fault.
TEST_F(TuyaPairingFlowTest, AnErrorTheFlowDoesNotHandleEndsInFailedAndStillFaultsTheStep) {
  locate_error_ = std::make_exception_ptr(std::runtime_error("the sweep broke"));
  Pair(kId, kKey);
  EXPECT_EQ(StateNow(), State::Failed) << "never left connecting";
  EXPECT_EQ(MessageNow(), "Something went wrong: the sweep broke");
  EXPECT_NE(fault_, nullptr) << "the facade writes its fault line";
}

// The default reader against the fake light: connect, key exchange, query and close.
TEST(TuyaPairingFlowFakeTest, ATypedAddressPairsTheFakeLight) {
  // V35 is the first version tried at a typed address, so a light that speaks it is paired on the
  // first attempt.
  testing::FakeTuyaDevice fake({.address = "127.0.0.151",
                                .dev_id = kId,
                                .local_key = kKey,
                                .version = 35,
                                .dps = {{"20", true}, {"21", "white"}, {"22", 500}}});
  core::Runtime runtime(2, 1);
  // Nothing advances this clock, so the flow's read limit cannot run out; the bound on the test is
  // the real 10 s wait below.
  testing::VirtualClock clock;
  std::vector<TuyaLightRecord> added;
  // The null reader selects the flow's own. The locator finds nothing, so the pairing can succeed
  // only through the typed address.
  TuyaPairingFlow flow(
      [&](TuyaLightRecord record, core::CancellationToken) -> core::Task<void> {
        added.push_back(std::move(record));
        co_return;
      },
      std::make_shared<CannedDiscovery>(), nullptr,
      [](TuyaLightRecord, core::CancellationToken)
          -> core::Task<std::optional<boost::asio::ip::address>> { co_return std::nullopt; },
      std::make_shared<testing::RecordingSightings>(), clock);
  auto done = core::Spawn(
      runtime.GetExecutor(),
      flow.PairExactAsync(kId, kKey, "127.0.0.151", "Desk lamp", std::nullopt, false, std::nullopt),
      boost::asio::use_future);
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  // Rethrows whatever the step ended with. The future also orders the threads: `added` is filled
  // on the runtime's thread and must not be read before this point.
  done.get();
  EXPECT_EQ(flow.Snapshot().State, State::Paired) << flow.Snapshot().Message;
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Version, "3.5");
  EXPECT_TRUE(added[0].HasWhite);
  // A single connection serves the whole pairing, with no retry in another version.
  EXPECT_TRUE(fake.WaitUntil([&] { return fake.Connections() == 1; }));
}

TEST(TuyaMockPairingTest, FindsTheCannedDevicesAndPairsTheCornerLampAsAMockLight) {
  testing::TuyaTestLoop loop;
  testing::InMemorySettingsService settings;
  core::LightManager lights{[](std::string_view) {}};
  core::MockPairingMode mode{lights, settings, true};  // real lights suppressed: 0.2 s steps
  mode.SetEnabled(true);
  const std::unique_ptr<TuyaPairingFlow> flow = TuyaMockPairing::Create(mode, loop.Clock());
  // Unlike the fixture's Start, expects each step to end without a fault, the refused 3.1 pairing
  // included.
  auto start = [&](core::Task<void> task) {
    core::Spawn(loop.Executor(), std::move(task),
                [](std::exception_ptr e) { EXPECT_EQ(e, nullptr); });
    loop.Run();
  };

  start(flow->SearchAsync());
  // One millisecond short of the 200 ms step; the next one completes the search.
  loop.Advance(199ms);
  EXPECT_EQ(flow->Snapshot().State, State::Searching);
  loop.Advance(1ms);
  const TuyaPairingSnapshot found = flow->Snapshot();
  EXPECT_EQ(found.State, State::Found);
  ASSERT_EQ(found.Candidates.size(), 2u);
  EXPECT_EQ(found.Candidates[0].DevId, TuyaMockPairing::kCornerLampId);
  EXPECT_EQ(found.Candidates[1].DevId, TuyaMockPairing::kOldLightId);
  // The entry has no address of its own, so the result can come only from the listed device with
  // the same id.
  EXPECT_EQ(flow->AddressOf(TuyaEntry{"", TuyaMockPairing::kCornerLampId, "", std::nullopt, {}}),
            TuyaMockPairing::kCornerLampAddress);

  // The key belongs to the other lamp, but it has the right form and is not put to use: the
  // protocol is refused first, without the clock moving.
  start(flow->PairExactAsync(TuyaMockPairing::kOldLightId, TuyaMockPairing::kCornerLampKey, "", "",
                             std::nullopt, false, std::nullopt));
  EXPECT_EQ(flow->Snapshot().Message, "This light uses Tuya protocol 3.1, which isn't supported.");

  // The blank name gives way to the entry's name, and a single 200 ms step is enough to finish the
  // pairing.
  start(flow->PairEntryAsync(TuyaEntry{"Corner lamp", TuyaMockPairing::kCornerLampId,
                                       TuyaMockPairing::kCornerLampKey, std::nullopt, std::nullopt},
                             " "));
  loop.Advance(200ms);
  EXPECT_EQ(flow->Snapshot().State, State::Paired) << flow->Snapshot().Message;
  EXPECT_EQ(flow->Snapshot().Message, "Paired Corner lamp. It will appear in a moment.");
  ASSERT_EQ(lights.Snapshot()->size(), 1u);
  EXPECT_THAT(lights.Snapshot()->front()->Name(), ::testing::HasSubstr("Corner lamp"));
}

TEST(TuyaMockPairingTest, TheMockCloudAnswersAfterTheStepByTheSecret) {
  struct Case {
    const char* id;
    const char* secret;
    TuyaCloudProblem problem;
  };
  // " offline " shows that the secret is trimmed, and "Wrong" that its case counts: it names no
  // problem and so gets the lights. A blank id fails whatever the secret is.
  const Case cases[] = {{"", "x", TuyaCloudProblem::WrongCodes},
                        {"id", " ", TuyaCloudProblem::WrongCodes},
                        {"id", "wrong", TuyaCloudProblem::WrongCodes},
                        {"id", " offline ", TuyaCloudProblem::Unreachable},
                        {"id", "expired", TuyaCloudProblem::TrialEnded},
                        {"id", "noaccess", TuyaCloudProblem::NoAccess},
                        {"id", "nolights", TuyaCloudProblem::NoLights},
                        {"id", "unlinked", TuyaCloudProblem::NotLinked},
                        {"id", "Wrong", TuyaCloudProblem::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.secret);
    // A new loop for each case, so that its 200 ms are counted from its own start.
    testing::TuyaTestLoop loop;
    std::optional<TuyaCloudResult> result;
    core::Spawn(loop.Executor(),
                TuyaMockPairing::FetchLightsAsync(loop.Clock(), 200ms, c.id, c.secret, {}),
                [&](std::exception_ptr e, TuyaCloudResult r) {
                  EXPECT_EQ(e, nullptr);
                  result = std::move(r);
                });
    loop.Run();
    loop.Advance(199ms);
    // Holds for blank codes too: they are turned down after the step, not at once.
    EXPECT_FALSE(result) << "answers only after the step";
    loop.Advance(1ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Problem, c.problem);
    EXPECT_EQ(result->Detail, std::nullopt);
    if (c.problem == TuyaCloudProblem::None) {
      // The first entry has the id of the canned corner lamp, so a search can supply the address
      // it lacks. The second id is not among the two canned devices.
      EXPECT_THAT(result->Lights, ::testing::ElementsAre(
                                      TuyaEntry{"Corner lamp", "bf7c3e91d05fa2b648mock",
                                                "7c3e91d05fa2b648", std::nullopt, std::nullopt},
                                      TuyaEntry{"Desk strip", "bf7c3e91d05fa2b648desk",
                                                "4b9e07f2c15ad368", std::nullopt, std::nullopt}));
    } else {
      EXPECT_THAT(result->Lights, ::testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace lumora::tuya
