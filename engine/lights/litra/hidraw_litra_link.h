// The link to a Litra device at a hidraw node, with plain POSIX calls: opened without blocking on
// first use, every write and read bounded by poll(2), closed again after any failure so that a
// light unplugged and plugged back in recovers on the next operation. Its device I/O runs on the
// blocking executor handed in; one exchange at a time holds the link's lock throughout.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/lights/litra/hidpp_reply.h"
#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

class HidrawLitraLink final : public ILitraLink,
                              public std::enable_shared_from_this<HidrawLitraLink> {
 public:
  static constexpr std::chrono::milliseconds kWriteLimit{2000};
  static constexpr std::chrono::milliseconds kReadLimit{500};
  static constexpr std::size_t kReadBuffer = 64;
  static constexpr int kMaxReads = 8;

  static std::shared_ptr<HidrawLitraLink> Create(std::string path, core::Executor blocking);
  ~HidrawLitraLink() override;

  core::Task<LitraAck> SendReportAsync(Report report, core::CancellationToken token) override;
  core::Task<std::optional<Report>> QueryReportAsync(Report request,
                                                     core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

  const std::string& Path() const { return path_; }

 private:
  struct Exchanged {
    HidppReplyKind kind = HidppReplyKind::None;
    Report bytes;
  };

  HidrawLitraLink(std::string path, core::Executor blocking)
      : path_(std::move(path)), blocking_(std::move(blocking)) {}
  core::Task<Exchanged> ExchangeAsync(Report request);
  Exchanged Exchange(const Report& request);
  void EnsureOpenLocked();
  void WriteReportLocked(const Report& request);
  // The bytes read and how many arrived; none when the read's deadline passed.
  std::optional<std::pair<Report, std::size_t>> ReadReportLocked();
  // True when ready; false when the deadline passed first.
  bool WaitLocked(short events, std::chrono::steady_clock::time_point deadline);
  void CloseHandleLocked();

  const std::string path_;
  const core::Executor blocking_;
  std::mutex mu_;
  int fd_ = -1;
  bool disposed_ = false;
};

}  // namespace lumora::litra
