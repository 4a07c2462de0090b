/*
 * Carries exchanges over the engine's HID layer. Opening lists the devices, picks the first whose
 * path matches, and keeps the connection together with the input length that sizes later reads.
 * Writing and reading use the connection without checking it, so OpenLocked must have succeeded
 * first. Closing drops it, and the next open looks the device up again.
 */
#include "engine/lights/litra/hid_litra_link.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"
#include "engine/net/hid/hid_errors.h"

namespace lumora::litra {

std::shared_ptr<HidLitraLink> HidLitraLink::Create(std::shared_ptr<hid::IHidDeviceList> devices,
                                                   std::string path, int output_length,
                                                   core::Executor blocking) {
  if (!devices) throw core::ArgumentNullError("devices");
  return std::shared_ptr<HidLitraLink>(
      new HidLitraLink(std::move(devices), std::move(path), output_length, std::move(blocking)));
}

HidLitraLink::HidLitraLink(std::shared_ptr<hid::IHidDeviceList> devices, std::string path,
                           int output_length, core::Executor blocking)
    : BlockingLitraLink(std::move(blocking)),
      devices_(std::move(devices)),
      path_(std::move(path)),
      output_length_(output_length > 0 ? output_length : kDefaultLength) {}

HidLitraLink::~HidLitraLink() {
  // Closing belongs here, since stream_ and this override are gone by the time the base destructor
  // runs.
  std::lock_guard lock(mu_);
  CloseLocked();
}

void HidLitraLink::WriteLocked(const Report& request) {
  Report out(request);
  // Pads a short request with zeros and cuts a long one: at an output length of 64, a 20-byte
  // request gains 44 zeros.
  out.resize(static_cast<std::size_t>(output_length_), 0);
  stream_->Write(out, kWriteTimeout);
}

std::optional<std::pair<Report, std::size_t>> HidLitraLink::ReadLocked() {
  Report buffer(static_cast<std::size_t>(std::max(output_length_, input_length_)), 0);
  const std::optional<std::size_t> n = stream_->Read(buffer, kReadTimeout);
  if (!n) return std::nullopt;
  return std::pair{std::move(buffer), *n};
}

void HidLitraLink::OpenLocked() {
  if (stream_) return;
  std::optional<hid::HidDeviceInfo> found;
  for (hid::HidDeviceInfo& info : devices_->Enumerate()) {
    if (info.Path == path_) {
      // Moving out of the list element is fine because the loop ends at once.
      found = std::move(info);
      break;
    }
  }
  if (!found) throw hid::HidIoError("Litra device not present at path '" + path_ + "'.");
  try {
    stream_ = devices_->Open(path_);
  } catch (const std::exception&) {
    throw hid::HidIoError("Failed to open Litra device at path '" + path_ + "'.");
  }
  if (!stream_) throw hid::HidIoError("Failed to open Litra device at path '" + path_ + "'.");
  // A length that is absent, zero or negative falls back to 20.
  const std::optional<int> input = found->MaxInputReportLength;
  input_length_ = input && *input > 0 ? *input : kDefaultLength;
}

void HidLitraLink::CloseLocked() {
  if (!stream_) return;
  try {
    stream_->Close();
  } catch (const std::exception&) {
    // Closing a connection that already failed tells nothing new.
  }
  // Runs even when Close threw, so a dead connection cannot make OpenLocked return early.
  stream_.reset();
}

}  // namespace lumora::litra
