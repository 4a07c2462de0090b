/*
 * Builds a simulated Litra from test options and presents it to a scripted device list. The
 * constructor turns the options into a feature layout for the device logic; Info describes the
 * interface, Responder supplies its answers, and PlugInto hands both to the list. The device and
 * the log belong to this object, so every responder made from it shares them.
 */
#include "testing/hid/fake_litra.h"

#include "engine/lights/litra/litra_model.h"

namespace lumora::testing {

FakeLitra::FakeLitra(Options options) : options_(std::move(options)) {
  const std::optional<litra::LitraModel> model =
      litra::LitraModel::ByProductId(options_.product_id);
  litra::FakeLitraDevice::Layout layout;
  // A product id that matches no model gets index 4, so tests can plug in unknown products too.
  layout.LightIndex = model ? model->FeatureIndex : 4;
  if (!options_.backlight) {
    layout.BacklightBrightnessIndex.reset();
    layout.BacklightZonesIndex.reset();
  }
  if (options_.hidpp_serial) {
    layout.DeviceInformationIndex = 3;
    layout.Serial = *options_.hidpp_serial;
  }
  device_ = std::make_unique<litra::FakeLitraDevice>(layout, options_.state);
}

// The bus follows from the high byte of the product id: 0xB9 means Bluetooth, while the default
// 0xC903 gives 0xC9 and so USB.
hid::HidDeviceInfo FakeLitra::Info() const {
  hid::HidDeviceInfo info{
      .VendorId = 0x046D,
      .ProductId = static_cast<std::uint16_t>(options_.product_id),
      .Bus = (options_.product_id >> 8) == 0xB9 ? hid::kBusBluetooth : hid::kBusUsb,
      .Path = options_.path,
      .Serial = options_.kit_serial,
      .ProductName = "Litra"};
  info.SetReportDescriptor(litra::FakeLitraDevice::HidppReportDescriptor());
  return info;
}

hid::HidResponder FakeLitra::Responder(std::function<hid::HidResponder(hid::HidResponder)> fault) {
  hid::HidResponder answers = device_->Responder();
  // An empty function must not be called, as that would throw. The log is wrapped last, which puts
  // the fault between the log and the device.
  if (fault) answers = fault(std::move(answers));
  return log_.Wrap(std::move(answers));
}

void FakeLitra::PlugInto(ScriptedHidDeviceList& devices,
                         std::function<hid::HidResponder(hid::HidResponder)> fault,
                         core::Duration latency) {
  devices.Plug(Info(), Responder(std::move(fault)), latency);
}

// The descriptor counts 7 data bytes; the report id in front makes 8.
hid::HidDeviceInfo FakeLitra::ConsumerInterface(int product_id, std::string path,
                                                std::optional<std::string> serial) {
  hid::HidDeviceInfo info{.VendorId = 0x046D,
                          .ProductId = static_cast<std::uint16_t>(product_id),
                          .Bus = hid::kBusUsb,
                          .Path = std::move(path),
                          .Serial = std::move(serial),
                          .ProductName = "Litra"};
  info.SetReportDescriptor(std::vector<std::uint8_t>{
      0x05, 0x0C,        // Usage Page (Consumer)
      0x09, 0x01,        // Usage (Consumer Control)
      0xA1, 0x01,        // Collection (Application)
      0x85, 0x03,        //   Report ID (3)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x07,        //   Report Count (7)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x19, 0x00,        //   Usage Minimum (0)
      0x2A, 0xFF, 0x00,  //   Usage Maximum (255)
      0x81, 0x00,        //   Input (Data, Array, Absolute)
      0xC0,              // End Collection
  });
  return info;
}

}  // namespace lumora::testing
