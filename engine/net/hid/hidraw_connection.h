// A hidraw device node (/dev/hidrawN) opened without blocking: every read and write waits in
// poll(2) for at most its own time-out, so a silent or unplugged device never holds a thread
// for longer than asked.
#pragma once

#include <memory>
#include <string>

#include "engine/net/hid/i_hid_connection.h"

namespace lumora::hid {

class HidrawConnection final : public IHidConnection {
 public:
  // Throws HidIoError when the node cannot be opened for reading and writing.
  static std::unique_ptr<HidrawConnection> Open(const std::string& path);
  ~HidrawConnection() override;

  void Write(std::span<const std::uint8_t> report, core::Duration timeout) override;
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, core::Duration timeout) override;
  void Close() override;

 private:
  HidrawConnection(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  // Waits until the node is ready for `events`; false when the deadline passed first.
  bool WaitFor(short events, core::TimePoint deadline);
  void ThrowIfClosed() const;

  std::string path_;
  int fd_;
};

}  // namespace lumora::hid
