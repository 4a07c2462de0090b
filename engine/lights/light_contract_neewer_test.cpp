// The light contract for Neewer lights: the provider on virtual time over a Bluetooth transport
// that answers each connect with the light's link, which records every frame written to it.
#include <deque>
#include <map>
#include <mutex>

#include "engine/lights/neewer/neewer_frames.h"
#include "engine/lights/neewer/neewer_light_provider.h"
#include "engine/lights/neewer/neewer_test_link.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kDevice[] = "A1B2C3D4E5F6";

class Scanner final : public net::INeewerScanner {
 public:
  core::Event<net::NeewerAdvertisement>& Found() override { return found_; }
  void Start() override {}
  void Dispose() override {}

 private:
  core::Event<net::NeewerAdvertisement> found_;
};

// The light in range: every connect gets a fresh link to it; out of range, connects fail.
class InRange final : public net::INeewerTransport {
 public:
  explicit InRange(core::IClock& clock) : clock_(clock) {}
  std::shared_ptr<net::INeewerScanner> CreateScanner() override { return scanner; }
  core::Task<std::shared_ptr<net::INeewerBleLink>> ConnectAsync(std::string) override {
    std::lock_guard lock(mu_);
    ++connects_;
    if (away_) co_return nullptr;
    links_.push_back(std::make_shared<neewer::TestLink>(clock_, kDevice));
    co_return links_.back();
  }
  void SetAway(bool away) {
    std::shared_ptr<neewer::TestLink> current;
    {
      std::lock_guard lock(mu_);
      away_ = away;
      if (away && !links_.empty()) current = links_.back();
    }
    if (current) current->Disconnected().Raise();
  }
  std::vector<std::shared_ptr<neewer::TestLink>> Links() const {
    std::lock_guard lock(mu_);
    return links_;
  }
  std::size_t Connects() const {
    std::lock_guard lock(mu_);
    return connects_;
  }

  std::shared_ptr<Scanner> scanner = std::make_shared<Scanner>();

 private:
  core::IClock& clock_;
  mutable std::mutex mu_;
  bool away_ = false;
  std::size_t connects_ = 0;
  std::vector<std::shared_ptr<neewer::TestLink>> links_;
};

class NeewerBed final : public MakerBed {
 public:
  NeewerBed() : MakerBed(std::make_unique<VirtualContractTime>()) {
    for (int level = 0; level <= 100; ++level) {
      levels_[neewer::NeewerCommandEncoder::Brightness(level)] = level;
    }
    activity_->NoteInteractiveLaunch();
    activity_->SetKeepConnected(false);
    provider_ = std::make_unique<neewer::NeewerLightProvider>(
        Lights(), transport_, std::make_shared<InMemorySettingsService>(), Time().Executor(),
        Time().Clock(),
        neewer::NeewerLightProvider::Options{
            .activity = activity_,
            .idle_policy = {core::IdleReleasePolicy::kNever, core::IdleReleasePolicy::kNever},
            .sightings = std::make_shared<RecordingSightings>()});
  }

  void Start() override {
    provider_->Start();
    // A light of no known model speaks the split protocol: brightness frames of its own.
    transport_->scanner->Found().Raise(
        net::NeewerAdvertisement{.device_id = kDevice, .name = "NEEWER-Foo", .rssi_dbm = -50});
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& link : transport_->Links()) {
      for (const auto& frame : link->Frames()) {
        if (auto it = levels_.find(frame); it != levels_.end()) out.push_back(it->second);
      }
    }
    return out;
  }
  std::size_t Heard() override {
    std::size_t heard = transport_->Connects();
    for (const auto& link : transport_->Links()) heard += link->Attempts();
    return heard;
  }
  void SetAway(bool away) override { transport_->SetAway(away); }
  void HoldAnswers() override {
    if (auto links = transport_->Links(); !links.empty()) links.back()->HoldNext();
  }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    return {.no_removal =
                "a Neewer light is never forgotten: it is adopted again when it "
                "advertises"};
  }

 private:
  std::map<std::vector<std::uint8_t>, int> levels_;
  std::shared_ptr<InRange> transport_ = std::make_shared<InRange>(Time().Clock());
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(Time().Clock());
  std::unique_ptr<neewer::NeewerLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Neewer, NeewerBed);

}  // namespace
}  // namespace lumora::testing
