// What every maker's light writer promises, checked with one test body against each maker's
// writer over a wire double of its own client, link or sender: the newest value wins while a send
// is on the wire, writes leave one at a time in request order, the idle wait ends after the last
// send, and disposal stops the loop.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/lights/godox/godox_light_writer.h"
#include "engine/lights/homeassistant/ha_light_writer.h"
#include "engine/lights/hue/hue_light_writer.h"
#include "engine/lights/litra/litra_backlight_writer.h"
#include "engine/lights/litra/litra_light_writer.h"
#include "engine/lights/neewer/neewer_light_writer.h"
#include "engine/lights/wled/wled_light_writer.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights {
namespace {

using namespace std::chrono_literals;

// Two uppercase digits a byte, zero-padded and without separators, so 0x0A 0xFF becomes "0AFF" and
// a recorded frame compares with an expected one as plain text.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{:02X}", b);
  return out;
}

// The idle wait as a task, whether a writer hands out a task or a completion.
core::Task<void> Await(core::Task<void> task) { co_await std::move(task); }
// Takes the completion by value so that the coroutine frame owns a copy while suspended. Overload
// resolution picks this or the task form from what the writer's WaitForIdleAsync returns.
core::Task<void> Await(core::Completion<> idle) { co_await idle.Wait(); }

// The wire of one light: every send is recorded and held until the test lets it go.
class HeldWire {
 public:
  // Records the item before suspending, so items lists sends that started, not sends that
  // finished. The parameters are taken by value because several doubles return this task directly,
  // and their own arguments are gone before it ends.
  core::Task<void> Carry(std::string item, core::CancellationToken token) {
    items.push_back(std::move(item));
    ++on_wire_;
    // The peak is kept besides the current number, since an overlap could be over by the time a
    // test looks.
    most_on_wire = std::max(most_on_wire, on_wire_);
    const core::Completion<> held;
    // The stored copy and the one awaited below must share one state: completing the copy in
    // holds_ is what resumes this send.
    holds_.push_back(held);
    try {
      co_await held.Wait(token);
    } catch (...) {
      // A wait that ends by exception, as on cancellation, must still take its send off the count.
      // Otherwise a later send would look like an overlap.
      --on_wire_;
      throw;
    }
    --on_wire_;
  }
  void ReleaseAll() {
    // The list is swapped out before anything is completed. A send that starts in response then
    // lands in the new list and stays held until the next ReleaseAll, and its push_back cannot
    // invalidate this loop.
    for (auto& h : std::exchange(holds_, {})) h.TrySetResult();
  }

  std::vector<std::string> items;
  int most_on_wire = 0;

 private:
  int on_wire_ = 0;
  std::vector<core::Completion<>> holds_;
};

// The doubles keep a reference to wire, and the writers are built on the executor and in some
// cases the clock, so a Bed has to outlive the maker built from it.
struct Bed {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  HeldWire wire;
};

// --- one fixture per maker: its writer over a double of what it sends through ----------------

class ElgatoWire final : public elgato::IElgatoLightClient {
 public:
  explicit ElgatoWire(HeldWire& wire) : wire_(wire) {}
  core::Task<elgato::LightState> GetStateAsync(core::CancellationToken) override {
    co_return elgato::LightState{};
  }
  core::Task<std::optional<elgato::AccessoryInfo>> GetAccessoryInfoAsync(
      core::CancellationToken) override {
    co_return std::nullopt;
  }
  // A missing brightness is recorded as "-1", which is in no expected list, so a send without a
  // brightness fails the comparison instead of going unnoticed.
  core::Task<void> SetAsync(std::optional<bool>, std::optional<int> brightness, std::optional<int>,
                            core::CancellationToken token) override {
    return wire_.Carry(std::to_string(brightness.value_or(-1)), token);
  }

 private:
  HeldWire& wire_;
};

// Every maker struct has this shape: a constructor from a Bed, Request, a static Expected, and a
// writer offering WaitForIdleAsync and DisposeAsync. The tests use nothing else, so a new maker
// needs only such a struct and an entry in Makers.
struct ElgatoWriter {
  explicit ElgatoWriter(Bed& bed)
      : writer(elgato::ElgatoLightWriter::Create(std::make_shared<ElgatoWire>(bed.wire),
                                                 bed.executor.Get())) {}
  void Request(int level) { writer->RequestBrightness(level); }
  static std::string Expected(int level) { return std::to_string(level); }
  std::shared_ptr<elgato::ElgatoLightWriter> writer;
};

class WledWire final : public wled::IWledClient {
 public:
  explicit WledWire(HeldWire& wire) : wire_(wire) {}
  core::Task<std::optional<wled::WledStateInfo>> GetStateAndInfoAsync(
      boost::asio::ip::address, core::CancellationToken) override {
    co_return std::nullopt;
  }
  core::Task<void> SetStateAsync(wled::WledStateUpdate update,
                                 core::CancellationToken token) override {
    return wire_.Carry(std::to_string(update.Brightness.value_or(-1)), token);
  }
  // Returns a binding that is not null even though Bind does nothing, because this double keeps no
  // address.
  std::shared_ptr<const Binding> CurrentBinding() const override {
    return std::make_shared<const Binding>();
  }
  void Bind(boost::asio::ip::address) override {}
  void Unbind() override {}

 private:
  HeldWire& wire_;
};

struct WledWriter {
  explicit WledWriter(Bed& bed)
      : writer(wled::WledLightWriter::Create(std::make_shared<WledWire>(bed.wire),
                                             bed.executor.Get())) {}
  // The second argument is held at true, so successive requests differ only in level.
  void Request(int level) { writer->RequestBrightness(level, true); }
  static std::string Expected(int level) { return std::to_string(level); }
  std::shared_ptr<wled::WledLightWriter> writer;
};

class HaWire final : public homeassistant::IHaSession {
 public:
  explicit HaWire(HeldWire& wire) : wire_(wire) {}
  std::optional<homeassistant::HaVersion> Version() const override { return std::nullopt; }
  std::string LocationName() const override { return {}; }
  // Nothing here completes closed_, so the session stays open for the whole test.
  core::Completion<> Closed() const override { return closed_; }
  core::Task<std::vector<homeassistant::HaEntityEntry>> GetEntityRegistryAsync(
      core::CancellationToken) override {
    co_return std::vector<homeassistant::HaEntityEntry>{};
  }
  core::Task<std::vector<homeassistant::HaDevice>> GetDeviceRegistryAsync(
      core::CancellationToken) override {
    co_return std::vector<homeassistant::HaDevice>{};
  }
  core::Task<void> SubscribeLightsAsync(EntitiesCallback, core::CancellationToken) override {
    co_return;
  }
  core::Task<void> CallLightAsync(homeassistant::HaLightCall call,
                                  core::CancellationToken token) override {
    return wire_.Carry(std::to_string(call.Brightness.value_or(-1)), token);
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  HeldWire& wire_;
  core::Completion<> closed_;
};

// The writer's callback reads session through the captured this. Session is therefore declared
// first, so that it is destroyed after the writer, and the struct must stay where it was built: a
// moved one would leave the callback pointing at the old object.
struct HaWriter {
  explicit HaWriter(Bed& bed)
      : session(std::make_shared<HaWire>(bed.wire)),
        writer(std::make_unique<homeassistant::HaLightWriter>(
            [this] { return session; }, homeassistant::HaLightSpec{.EntityId = "light.desk"},
            nullptr, bed.executor.Get())) {}
  void Request(int level) { writer->Request(std::nullopt, level, std::nullopt, std::nullopt); }
  // Uses the writer's own Build with the same spec, so the tests check which values leave and in
  // what order, not how a level is turned into Brightness.
  static std::string Expected(int level) {
    const auto call = homeassistant::HaLightWriter::Build(
        homeassistant::HaLightSpec{.EntityId = "light.desk"}, std::nullopt, level, std::nullopt,
        std::nullopt);
    return std::to_string(call.Brightness.value_or(-1));
  }
  std::shared_ptr<HaWire> session;
  std::unique_ptr<homeassistant::HaLightWriter> writer;
};

class HueWire final : public hue::IHueBridgeClient {
 public:
  explicit HueWire(HeldWire& wire) : wire_(wire) {}
  core::Task<std::vector<hue::HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    co_return std::vector<hue::HueLightResource>{};
  }
  core::Task<std::vector<hue::HueDeviceResource>> GetDevicesAsync(
      core::CancellationToken) override {
    co_return std::vector<hue::HueDeviceResource>{};
  }
  core::Task<std::vector<hue::HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return std::vector<hue::HueZigbeeConnectivity>{};
  }
  core::Task<hue::HueWriteResult> PutLightAsync(std::string, hue::HueLightUpdate update,
                                                core::CancellationToken token) override {
    // The brightness is a floating-point number here. Rounding to an integer first records 30 as
    // "30", where std::to_string on the double would give "30.000000". An absent Dimming and a
    // Dimming without Brightness both become "-1".
    const double level = update.Dimming ? update.Dimming->Brightness.value_or(-1) : -1;
    co_await wire_.Carry(std::to_string(std::lround(level)), token);
    co_return hue::HueWriteResult::Sent;
  }
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken) override { co_return; }
  void Dispose() override {}

 private:
  HeldWire& wire_;
};

// Limiter and writer are given the same virtual clock, so any pacing between sends passes only
// when a test advances it.
struct HueWriter {
  explicit HueWriter(Bed& bed)
      : limiter(std::make_shared<hue::HueRateLimiter>(bed.clock)),
        writer(hue::HueLightWriter::Create(std::make_shared<HueWire>(bed.wire), "l1", limiter,
                                           bed.clock, bed.executor.Get())) {}
  void Request(int level) { writer->RequestBrightness(level); }
  static std::string Expected(int level) { return std::to_string(level); }
  std::shared_ptr<hue::HueRateLimiter> limiter;
  std::shared_ptr<hue::HueLightWriter> writer;
};

class LitraWire final : public litra::ILitraLink {
 public:
  explicit LitraWire(HeldWire& wire) : wire_(wire) {}
  // The acknowledgement comes only after the hold ends, so the writer sees the report as
  // unfinished for as long as the test holds it.
  core::Task<litra::LitraAck> SendReportAsync(litra::Report report,
                                              core::CancellationToken token) override {
    co_await wire_.Carry(Hex(report), token);
    co_return litra::LitraAck::Acknowledged;
  }
  core::Task<std::optional<litra::Report>> QueryReportAsync(litra::Report,
                                                            core::CancellationToken) override {
    co_return std::nullopt;
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  HeldWire& wire_;
};

// The writer and Expected both take the model from here, which keeps the expected bytes built for
// the model being driven.
litra::LitraModel BeamModel() { return litra::LitraModel::ByProductId(0xC901).value(); }

struct LitraWriter {
  explicit LitraWriter(Bed& bed)
      : writer(std::make_unique<litra::LitraLightWriter>(std::make_shared<LitraWire>(bed.wire),
                                                         BeamModel(), bed.executor.Get(),
                                                         bed.clock, "litra-contract")) {}
  void Request(int level) { writer->RequestBrightness(level); }
  static std::string Expected(int level) {
    return Hex(litra::LitraLightWriter::BuildBrightness(BeamModel(), level));
  }
  std::unique_ptr<litra::LitraLightWriter> writer;
};

// Shared by the writer and Expected. The expected frame is built from these indexes, so separate
// copies that drifted apart would fail the comparison.
constexpr litra::LitraBacklightFeatures kBacklight{.BrightnessIndex = 9, .ZonesIndex = 10};

struct LitraBacklightWriter {
  explicit LitraBacklightWriter(Bed& bed)
      : writer(std::make_unique<litra::LitraBacklightWriter>(
            std::make_shared<LitraWire>(bed.wire), kBacklight, "litra-contract",
            bed.executor.Get(), bed.clock)) {}
  void Request(int level) { writer->RequestBrightness(level); }
  static std::string Expected(int level) {
    return Hex(litra::LitraBacklightWriter::BuildBrightness(kBacklight, level));
  }
  std::unique_ptr<litra::LitraBacklightWriter> writer;
};

class NeewerWire final : public net::INeewerBleLink {
 public:
  explicit NeewerWire(HeldWire& wire) : wire_(wire) {}
  const std::string& DeviceId() const override { return id_; }
  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes,
                              core::CancellationToken token) override {
    return wire_.Carry(Hex(bytes), token);
  }
  // This double never raises either event, so the writer gets no replies and no disconnect during
  // a test.
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  void Dispose() override {}

 private:
  HeldWire& wire_;
  std::string id_ = "neewer-contract";
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
};

// Expected is a single brightness frame, so the protocol chosen here has to be one where a
// brightness request leaves as just that frame.
struct NeewerWriter {
  explicit NeewerWriter(Bed& bed)
      : writer(std::make_unique<neewer::NeewerLightWriter>(
            neewer::NeewerLightWriter::Options{.link = std::make_shared<NeewerWire>(bed.wire),
                                               .protocol = neewer::NeewerProtocol::Split},
            bed.executor.Get(), bed.clock)) {}
  void Request(int level) { writer->RequestBrightness(level); }
  static std::string Expected(int level) {
    return Hex(neewer::NeewerCommandEncoder::Brightness(level));
  }
  std::unique_ptr<neewer::NeewerLightWriter> writer;
};

class GodoxWire final : public godox::IGodoxSender {
 public:
  explicit GodoxWire(HeldWire& wire) : wire_(wire) {}
  // Only the parameters are recorded; a change in the two numbers before them would not show in
  // these tests.
  core::Task<void> SendAccessAsync(std::uint16_t, std::uint32_t, mesh::Bytes parameters,
                                   core::CancellationToken token) override {
    return wire_.Carry(Hex(parameters), token);
  }
  // Power shares the wire with the levels, so an unexpected power command appears as an extra "on"
  // or "off" and breaks the list comparison.
  core::Task<void> SetPowerAsync(std::uint16_t, bool on, core::CancellationToken token) override {
    return wire_.Carry(on ? "on" : "off", token);
  }

 private:
  HeldWire& wire_;
};

// As in HaWriter, the callback captures this, so sender must be declared before writer and the
// struct must not be moved.
struct GodoxWriter {
  explicit GodoxWriter(Bed& bed)
      : sender(std::make_shared<GodoxWire>(bed.wire)),
        writer(std::make_unique<godox::GodoxLightWriter>(
            godox::GodoxLightWriter::Options{.current_client = [this] { return sender; },
                                             .unicast = 0x0010,
                                             .on = true,
                                             .fine_brightness = true,
                                             .trace = [](std::string_view) {}},
            bed.executor.Get(), bed.clock)) {}
  void Request(int level) { writer->RequestBrightness(level); }
  // The test requests only a brightness, yet the frame also carries 5600, an empty Gm and a final
  // 0. The writer is expected to supply these itself, so a change to its starting values has to be
  // repeated here.
  static std::string Expected(int level) {
    return Hex(godox::GodoxPayload::Cct(5600, godox::GodoxGm::Empty().get(), level, 0));
  }
  std::shared_ptr<GodoxWire> sender;
  std::unique_ptr<godox::GodoxLightWriter> writer;
};

class AmaranWire final : public amaran::IAmaranSender {
 public:
  explicit AmaranWire(HeldWire& wire) : wire_(wire) {}
  core::Task<void> SendAccessBurstAsync(std::uint16_t, std::uint32_t,
                                        std::vector<mesh::Bytes> frames,
                                        core::CancellationToken token) override {
    // A whole burst becomes one item with its frames separated by spaces. Expected holds a single
    // frame, so a burst with a second frame would not match.
    std::string item;
    for (const auto& f : frames) item += (item.empty() ? "" : " ") + Hex(f);
    return wire_.Carry(item, token);
  }

 private:
  HeldWire& wire_;
};

struct AmaranWriter {
  explicit AmaranWriter(Bed& bed)
      : sender(std::make_shared<AmaranWire>(bed.wire)),
        writer(std::make_unique<amaran::AmaranLightWriter>(
            [this] { return sender; }, 0x0012, "contract", bed.clock, bed.executor.Get())) {}
  // Level 30 is requested as 300. Expected applies the same factor, and the two must change
  // together.
  void Request(int level) { writer->RequestBrightness(level * 10); }
  static std::string Expected(int level) {
    return Hex(amaran::TelinkPayload::Brightness(level * 10));
  }
  std::shared_ptr<amaran::IAmaranSender> sender;
  std::unique_ptr<amaran::AmaranLightWriter> writer;
};

// --- the contract -----------------------------------------------------------------------------

template <class Maker>
class WriterContract : public ::testing::Test {
 protected:
  // The held sends are let go first so that disposal has nothing on the wire to wait for. Disposal
  // then runs to its end while the wire, clock and executor still exist. After the disposal test
  // this is the second DisposeAsync on the same writer, so writers must accept a repeated call.
  ~WriterContract() override {
    bed_.wire.ReleaseAll();
    bed_.executor.Run(maker_.writer->DisposeAsync());
  }
  // Long enough for every maker's pacing, gathering pause and retry spacing.
  void Drain() { bed_.executor.AdvanceAndRun(bed_.clock, 1s); }
  // Starts a new wait and gives it a second of virtual time; a wait still open after that means
  // the writer owes a send. The call moves the clock and can let pending work start.
  bool IdleNow() {
    auto idle = bed_.executor.Start(Await(maker_.writer->WaitForIdleAsync()));
    Drain();
    return idle.Done();
  }
  std::vector<std::string> Expected(std::initializer_list<int> levels) {
    std::vector<std::string> out;
    for (int l : levels) out.push_back(Maker::Expected(l));
    return out;
  }

  // The order matters: maker_ is initialised from bed_, and reverse destruction removes the writer
  // before the wire, clock and executor it uses.
  Bed bed_;
  Maker maker_{bed_};
};

using Makers = ::testing::Types<ElgatoWriter, WledWriter, HaWriter, HueWriter, LitraWriter,
                                LitraBacklightWriter, NeewerWriter, GodoxWriter, AmaranWriter>;
// Runs each of the four tests below once per maker, which makes 36 tests for the nine types.
TYPED_TEST_SUITE(WriterContract, Makers);

TYPED_TEST(WriterContract, TheNewestValueWinsWhileASendIsOnTheWire) {
  // The this-> is required because the fixture is a template base, whose members are not found by
  // unqualified lookup.
  this->maker_.Request(10);
  this->Drain();
  // Asserts rather than expects, since the rest of the test means nothing unless level 10 is being
  // held on the wire.
  ASSERT_EQ(this->bed_.wire.items, this->Expected({10}));
  for (int level = 11; level <= 30; ++level) this->maker_.Request(level);
  this->Drain();
  EXPECT_EQ(this->bed_.wire.items, this->Expected({10})) << "one send on the wire at a time";
  this->bed_.wire.ReleaseAll();
  this->Drain();
  // The first release ends 10 and lets the next send start, which is held in turn. This one ends
  // that send too, so a stale value still queued would get its chance to appear.
  this->bed_.wire.ReleaseAll();
  this->Drain();
  EXPECT_EQ(this->bed_.wire.items, this->Expected({10, 30})) << "stale values never go out";
}

// Each request is sent and released before the next, so none may be merged away. Level 5 comes
// back after 37, which catches a writer that drops a value merely because it was sent earlier.
TYPED_TEST(WriterContract, WritesLeaveOneAtATimeInRequestOrder) {
  for (int level : {21, 5, 37, 5}) {
    this->maker_.Request(level);
    this->Drain();
    this->bed_.wire.ReleaseAll();
    // The first Drain gets the send onto the wire; this one lets the writer notice its end and sit
    // out any pause before the next request.
    this->Drain();
  }
  EXPECT_EQ(this->bed_.wire.items, this->Expected({21, 5, 37, 5}));
  EXPECT_EQ(this->bed_.wire.most_on_wire, 1);
}

TYPED_TEST(WriterContract, TheIdleWaitEndsOnlyOnceTheLastSendEnded) {
  EXPECT_TRUE(this->IdleNow()) << "a new writer owes nothing";
  this->maker_.Request(40);
  // The wait starts before the request has had time to reach the wire, so the writer must count a
  // pending value as work, not only a send in progress.
  auto idle = this->bed_.executor.Start(Await(this->maker_.writer->WaitForIdleAsync()));
  this->Drain();
  EXPECT_FALSE(idle.Done()) << "a send is on the wire";
  this->bed_.wire.ReleaseAll();
  this->Drain();
  EXPECT_TRUE(idle.Done());
  // A later wait must end as well: idle is a state that can be asked for again, not a signal that
  // is used up.
  EXPECT_TRUE(this->IdleNow());
}

// Level 10 is on the wire and 20 is waiting behind it when disposal begins. The test body never
// calls ReleaseAll, so the held send can end only through its cancellation token.
TYPED_TEST(WriterContract, DisposalEndsTheSendOnTheWireLetsIdleWaitersGoAndSendsNoMore) {
  this->maker_.Request(10);
  this->Drain();
  this->maker_.Request(20);
  auto idle = this->bed_.executor.Start(Await(this->maker_.writer->WaitForIdleAsync()));
  this->bed_.executor.Run(this->maker_.writer->DisposeAsync());
  // There is no Drain before this check, so the waiter must already be finished when DisposeAsync
  // completes.
  EXPECT_TRUE(idle.Done());
  this->maker_.Request(30);
  this->Drain();
  // Both the waiting 20 and the late 30 must be missing, and requesting after disposal must do no
  // harm.
  EXPECT_EQ(this->bed_.wire.items, this->Expected({10}));
}

}  // namespace
}  // namespace lumora::lights
