// What the links that reach a Litra device with blocking calls share (through the HID layer, or
// at a hidraw node): each exchange runs on the blocking executor and holds the link's lock
// throughout, writes the request and reads up to eight reports for the one that answers it, and
// any failure closes the device, so a light unplugged and plugged back in recovers on the next
// exchange.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/lights/litra/hidpp_reply.h"
#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

class BlockingLitraLink : public ILitraLink,
                          public std::enable_shared_from_this<BlockingLitraLink> {
 public:
  static constexpr int kMaxReads = 8;

  core::Task<LitraAck> SendReportAsync(Report report, core::CancellationToken token) final;
  core::Task<std::optional<Report>> QueryReportAsync(Report request,
                                                     core::CancellationToken token) final;
  // Waits for an exchange in progress: it holds the lock for its whole length.
  core::Task<void> DisposeAsync() final;

 protected:
  explicit BlockingLitraLink(core::Executor blocking) : blocking_(std::move(blocking)) {}

  // Under the lock. Opens the device unless it is open.
  virtual void OpenLocked() = 0;
  virtual void WriteLocked(const Report& request) = 0;
  // The bytes read and how many arrived; none when the read's time ran out.
  virtual std::optional<std::pair<Report, std::size_t>> ReadLocked() = 0;
  virtual void CloseLocked() = 0;

  std::mutex mu_;

 private:
  struct Exchanged {
    HidppReplyKind kind = HidppReplyKind::None;
    Report bytes;
  };

  core::Task<Exchanged> ExchangeAsync(Report request);
  Exchanged Exchange(const Report& request);

  const core::Executor blocking_;
  bool disposed_ = false;  // under the lock
};

}  // namespace lumora::litra
