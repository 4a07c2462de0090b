// The link to a Litra device through the engine's HID layer: the device is looked up by its path
// in the device list on first use, each request is written at the interface's output length, and
// a read time-out of the layer ends an exchange without a match. Fakes, the mock Beam LX and the
// serial read of discovery use it; real hidraw nodes get HidrawLitraLink.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/lights/litra/blocking_litra_link.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::litra {

class HidLitraLink final : public BlockingLitraLink {
 public:
  static constexpr std::chrono::milliseconds kReadTimeout{500};
  static constexpr std::chrono::milliseconds kWriteTimeout{2000};
  static constexpr int kDefaultLength = 20;

  // An output length of 0 or less means 20. A null device list is an argument error naming
  // "devices".
  static std::shared_ptr<HidLitraLink> Create(std::shared_ptr<hid::IHidDeviceList> devices,
                                              std::string path, int output_length,
                                              core::Executor blocking);
  ~HidLitraLink() override;

 private:
  HidLitraLink(std::shared_ptr<hid::IHidDeviceList> devices, std::string path, int output_length,
               core::Executor blocking);
  void OpenLocked() override;
  // At the interface's output length.
  void WriteLocked(const Report& request) override;
  std::optional<std::pair<Report, std::size_t>> ReadLocked() override;
  void CloseLocked() override;

  const std::shared_ptr<hid::IHidDeviceList> devices_;
  const std::string path_;
  const int output_length_;
  int input_length_ = kDefaultLength;
  std::unique_ptr<hid::IHidConnection> stream_;
};

}  // namespace lumora::litra
