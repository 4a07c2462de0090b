// The fake Litra Beam LX of mock pairing: present in discovery while mock pairing is on, and a
// device behind the HID layer's fake list, so that the light and its backlight drive the real
// link code against it. Its state lives as long as the MockLitra and survives unplugging.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "engine/lights/litra/fake_litra_device.h"
#include "engine/lights/litra/i_litra_discovery.h"
#include "engine/lights/litra/litra_hid.h"
#include "engine/lights/litra/litra_model.h"
#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::litra {

class MockLitra {
 public:
  static constexpr char kDevicePath[] = "mock-litra-beam-lx";
  static constexpr char kSerial[] = "MOCKBEAMLX01";
  static constexpr int kProductId = 0xC903;

  // Sees each report the fake takes, with the fake's state once it took it; called on the
  // thread of the link's I/O, outside every lock.
  using ReportObserver = std::function<void(std::span<const std::uint8_t> report,
                                            const FakeLitraDevice::State& state)>;

  // `plugged_in` says whether the fake is present (the facade reads "Debug_MockPairing"); a
  // missing one is an argument error naming "pluggedIn", a missing `real_links` one naming
  // "realLinks". Links to the fake do their I/O on `blocking`.
  MockLitra(std::function<bool()> plugged_in, core::Executor blocking, LitraLinkOpener real_links,
            ReportObserver observer = {});
  MockLitra(const MockLitra&) = delete;
  MockLitra& operator=(const MockLitra&) = delete;

  // The model row of 0xC903, and the fake's device record.
  static const LitraModel& Model();
  static const LitraDevice& Device();
  bool PluggedIn() const { return plugged_in_(); }

  // An unpaced link over the fake for its own path, the real link opener for any other.
  std::shared_ptr<ILitraLink> CreateLink(const LitraDevice& device);
  // CreateLink as the provider's link opener; the mock must outlive the links it opens.
  LitraLinkOpener LinkOpener();

  // The fake's state as the device holds it.
  FakeLitraDevice::State State() const { return device_.Current(); }

  // The inner discovery's devices, with the fake last while it is plugged in.
  class Discovery final : public ILitraDiscovery {
   public:
    // A null inner discovery or mock is an argument error naming "inner" or "mock".
    Discovery(std::shared_ptr<ILitraDiscovery> inner, std::shared_ptr<MockLitra> mock);
    core::Task<std::vector<LitraDevice>> DiscoverAsync(core::CancellationToken token) override;
    core::Event<>& DevicesChanged() override { return inner_->DevicesChanged(); }

   private:
    const std::shared_ptr<ILitraDiscovery> inner_;
    const std::shared_ptr<MockLitra> mock_;
    std::mutex mu_;
    bool was_plugged_in_ = false;
  };

 private:
  const std::function<bool()> plugged_in_;
  const core::Executor blocking_;
  const LitraLinkOpener real_links_;
  FakeLitraDevice device_;
  const std::shared_ptr<hid::FakeHidDeviceList> devices_ =
      std::make_shared<hid::FakeHidDeviceList>();
};

}  // namespace lumora::litra
