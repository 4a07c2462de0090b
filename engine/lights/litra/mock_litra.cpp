#include "engine/lights/litra/mock_litra.h"

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/litra/hid_litra_link.h"
#include "engine/lights/litra/litra_light_id.h"
#include "engine/lights/litra/litra_maker.h"

namespace lumora::litra {

MockLitra::MockLitra(std::function<bool()> plugged_in, core::Executor blocking,
                     LitraLinkOpener real_links, ReportObserver observer)
    : plugged_in_(std::move(plugged_in)),
      blocking_(std::move(blocking)),
      real_links_(std::move(real_links)) {
  if (!plugged_in_) throw core::ArgumentNullError("pluggedIn");
  if (!real_links_) throw core::ArgumentNullError("realLinks");
  hid::HidDeviceInfo info{.VendorId = LitraModel::kVendorId,
                          .ProductId = kProductId,
                          .Bus = hid::kBusUsb,
                          .Path = kDevicePath,
                          .Serial = std::string(kSerial),
                          .ProductName = Model().Name};
  info.SetReportDescriptor(FakeLitraDevice::HidppReportDescriptor());
  hid::HidResponder responder = device_.Responder();
  if (observer) {
    responder = [this, responder = std::move(responder),
                 observer = std::move(observer)](std::span<const std::uint8_t> report) {
      auto answers = responder(report);
      observer(report, device_.Current());
      return answers;
    };
  }
  devices_->Plug(std::move(info), std::move(responder));
}

const LitraModel& MockLitra::Model() {
  static const LitraModel model = *LitraModel::ByProductId(kProductId);
  return model;
}

const LitraDevice& MockLitra::Device() {
  static const LitraDevice device{
      .Id = LitraLightId::Create(kProductId, std::string(kSerial), std::string(kDevicePath)),
      .Name = core::BrandNames::ModelName(kMaker.brand.name, std::string("Litra Beam LX")),
      .ProductId = kProductId,
      .DevicePath = kDevicePath,
      .OutputReportLength = 20,
      .Serial = std::string(kSerial),
      .IsMock = true};
  return device;
}

std::shared_ptr<ILitraLink> MockLitra::CreateLink(const LitraDevice& device) {
  if (device.DevicePath == kDevicePath) {
    return HidLitraLink::Create(devices_, kDevicePath, Device().OutputReportLength, blocking_);
  }
  return real_links_(device);
}

LitraLinkOpener MockLitra::LinkOpener() {
  return [this](const LitraDevice& device) { return CreateLink(device); };
}

MockLitra::Discovery::Discovery(std::shared_ptr<ILitraDiscovery> inner,
                                std::shared_ptr<MockLitra> mock)
    : inner_(std::move(inner)), mock_(std::move(mock)) {
  if (!inner_) throw core::ArgumentNullError("inner");
  if (!mock_) throw core::ArgumentNullError("mock");
}

core::Task<std::vector<LitraDevice>> MockLitra::Discovery::DiscoverAsync(
    core::CancellationToken token) {
  std::vector<LitraDevice> devices = co_await inner_->DiscoverAsync(token);
  const bool plugged_in = mock_->PluggedIn();
  bool flipped = false;
  {
    std::lock_guard lock(mu_);
    flipped = plugged_in != was_plugged_in_;
    was_plugged_in_ = plugged_in;
  }
  if (flipped) {
    core::Trace::WriteLine("[litra " + Device().Id + "] " +
                           (plugged_in ? "fake Beam LX plugged in: Mock pairing is on"
                                       : "fake Beam LX unplugged: Mock pairing is off"));
  }
  if (plugged_in) devices.push_back(Device());
  co_return devices;
}

}  // namespace lumora::litra
