// The link to a Litra device at a hidraw node, with plain POSIX calls: opened without blocking on
// first use, every write and read bounded by poll(2), closed again after any failure so that a
// light unplugged and plugged back in recovers on the next operation. Its device I/O runs on the
// blocking executor handed in; one exchange at a time holds the link's lock throughout.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/lights/litra/blocking_litra_link.h"

namespace lumora::litra {

class HidrawLitraLink final : public BlockingLitraLink {
 public:
  static constexpr std::chrono::milliseconds kWriteLimit{2000};
  static constexpr std::chrono::milliseconds kReadLimit{500};
  static constexpr std::size_t kReadBuffer = 64;

  static std::shared_ptr<HidrawLitraLink> Create(std::string path, core::Executor blocking);
  ~HidrawLitraLink() override;

 private:
  HidrawLitraLink(std::string path, core::Executor blocking)
      : BlockingLitraLink(std::move(blocking)), path_(std::move(path)) {}
  void OpenLocked() override;
  void WriteLocked(const Report& request) override;
  std::optional<std::pair<Report, std::size_t>> ReadLocked() override;
  // True when ready; false when the deadline passed first.
  bool WaitLocked(short events, std::chrono::steady_clock::time_point deadline);
  void CloseLocked() override;

  const std::string path_;
  int fd_ = -1;
};

}  // namespace lumora::litra
