#include "engine/lights/litra/hid_litra_link.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/litra_errors.h"
#include "engine/net/hid/blocking_call.h"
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
    : devices_(std::move(devices)),
      path_(std::move(path)),
      output_length_(output_length > 0 ? output_length : kDefaultLength),
      blocking_(std::move(blocking)) {}

HidLitraLink::~HidLitraLink() {
  std::lock_guard lock(mu_);
  DropStreamLocked();
}

core::Task<LitraAck> HidLitraLink::SendReportAsync(Report report, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  const Exchanged result = co_await ExchangeAsync(std::move(report));
  co_return HidppReply::ToAck(result.kind);
}

core::Task<std::optional<Report>> HidLitraLink::QueryReportAsync(Report request,
                                                                 core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Exchanged result = co_await ExchangeAsync(std::move(request));
  if (result.kind != HidppReplyKind::Reply) co_return std::nullopt;
  co_return std::move(result.bytes);
}

core::Task<HidLitraLink::Exchanged> HidLitraLink::ExchangeAsync(Report request) {
  co_return co_await hid::RunBlocking(blocking_,
                                      [self = shared_from_this(), request = std::move(request)] {
                                        return self->Exchange(request);
                                      });
}

core::Task<void> HidLitraLink::DisposeAsync() {
  co_await hid::RunBlocking(blocking_, [self = shared_from_this()] {
    std::lock_guard lock(self->mu_);
    self->disposed_ = true;
    self->DropStreamLocked();
  });
}

HidLitraLink::Exchanged HidLitraLink::Exchange(const Report& request) {
  std::lock_guard lock(mu_);
  if (disposed_) throw LitraLinkDisposedError();
  try {
    EnsureOpenLocked();
    Report out(request);
    out.resize(static_cast<std::size_t>(output_length_), 0);
    stream_->Write(out, kWriteTimeout);
    const std::size_t buffer_length =
        static_cast<std::size_t>(std::max(output_length_, input_length_));
    for (int i = 0; i < kMaxReads; ++i) {
      Report buffer(buffer_length, 0);
      const std::optional<std::size_t> n = stream_->Read(buffer, kReadTimeout);
      if (!n) return {};
      const HidppReplyKind kind = HidppReply::Classify(request, buffer, *n);
      if (kind != HidppReplyKind::None) return {kind, std::move(buffer)};
    }
    return {};
  } catch (...) {
    DropStreamLocked();
    throw;
  }
}

void HidLitraLink::EnsureOpenLocked() {
  if (stream_) return;
  std::optional<hid::HidDeviceInfo> found;
  for (hid::HidDeviceInfo& info : devices_->Enumerate()) {
    if (info.Path == path_) {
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
  const std::optional<int> input = found->MaxInputReportLength;
  input_length_ = input && *input > 0 ? *input : kDefaultLength;
}

void HidLitraLink::DropStreamLocked() {
  if (!stream_) return;
  try {
    stream_->Close();
  } catch (const std::exception&) {
    // Closing a connection that already failed tells nothing new.
  }
  stream_.reset();
}

}  // namespace lumora::litra
