// Records each report written to a fake device with the virtual time it arrived at.
#pragma once

#include <mutex>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::testing {

class TimedReportLog {
 public:
  struct Entry {
    core::TimePoint at;
    std::vector<std::uint8_t> report;
  };

  explicit TimedReportLog(const core::IClock& clock) : clock_(clock) {}

  // A fault wrapper for FakeLitra::PlugInto that records and then answers as the device does.
  std::function<hid::HidResponder(hid::HidResponder)> Recorder() {
    return [this](hid::HidResponder inner) -> hid::HidResponder {
      return [this, inner](std::span<const std::uint8_t> report) {
        {
          std::lock_guard lock(mu_);
          entries_.push_back({clock_.Now(), {report.begin(), report.end()}});
        }
        return inner(report);
      };
    };
  }
  std::vector<Entry> Entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  // Reports whose bytes 2 and 3 are these.
  std::vector<Entry> Matching(std::uint8_t index, std::uint8_t function_byte) const {
    std::vector<Entry> out;
    for (auto& e : Entries()) {
      if (e.report.size() > 3 && e.report[2] == index && e.report[3] == function_byte) {
        out.push_back(e);
      }
    }
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  const core::IClock& clock_;
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace lumora::testing
