#include "testing/hid/hid_responders.h"

#include <algorithm>
#include <atomic>

namespace lumora::testing {
namespace {

HidReport ErrorAbout(std::span<const std::uint8_t> report, std::uint8_t kind, std::uint8_t code) {
  HidReport error(20, 0);
  error[0] = 0x11;
  error[1] = 0xFF;
  error[2] = kind;
  error[3] = report.size() > 2 ? report[2] : 0;
  error[4] = report.size() > 3 ? report[3] : 0;
  error[5] = code;
  return error;
}

}  // namespace

hid::HidResponder Silence() {
  return [](std::span<const std::uint8_t>) { return std::vector<HidReport>{}; };
}

hid::HidResponder BusyTimes(int times, hid::HidResponder inner) {
  auto left = std::make_shared<std::atomic<int>>(times);
  return [left, inner = std::move(inner)](std::span<const std::uint8_t> report) {
    if (*left < 0 || left->fetch_sub(1) > 0) {
      return std::vector<HidReport>{ErrorAbout(report, 0xFF, 0x08)};
    }
    return inner ? inner(report) : std::vector<HidReport>{};
  };
}

hid::HidResponder HidppError(std::uint8_t code, bool hidpp10, std::size_t cut_to) {
  return [=](std::span<const std::uint8_t> report) {
    HidReport error = ErrorAbout(report, hidpp10 ? 0x8F : 0xFF, code);
    if (cut_to > 0) error.resize(cut_to);
    return std::vector<HidReport>{error};
  };
}

hid::HidResponder NotificationsFirst(int count, hid::HidResponder inner) {
  return [count, inner = std::move(inner)](std::span<const std::uint8_t> report) {
    std::vector<HidReport> out;
    for (int i = 0; i < count; ++i) {
      HidReport other(20, 0);
      other[0] = 0x11;
      other[1] = 0xFF;
      other[2] = static_cast<std::uint8_t>((report.size() > 2 ? report[2] : 0) + 1 + i);
      other[3] = 0x00;  // function 0, software id 0: sent by the device itself
      out.push_back(std::move(other));
    }
    std::vector<HidReport> answers = inner ? inner(report) : std::vector<HidReport>{};
    out.insert(out.end(), answers.begin(), answers.end());
    return out;
  };
}

hid::HidResponder ReportLog::Wrap(hid::HidResponder inner) {
  return [state = state_, inner = std::move(inner)](std::span<const std::uint8_t> report) {
    {
      std::lock_guard lock(state->mu);
      state->written.emplace_back(report.begin(), report.end());
    }
    return inner ? inner(report) : std::vector<HidReport>{};
  };
}

std::vector<HidReport> ReportLog::Written() const {
  std::lock_guard lock(state_->mu);
  return state_->written;
}

std::size_t ReportLog::Count() const {
  std::lock_guard lock(state_->mu);
  return state_->written.size();
}

void ReportLog::Clear() {
  std::lock_guard lock(state_->mu);
  state_->written.clear();
}

}  // namespace lumora::testing
