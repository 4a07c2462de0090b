// A file in a FUSE mount of its own that behaves as a hidraw node, for tests of the hidraw file
// I/O: each write is one report handed to the responder, each read gives one queued report, a
// read of an empty node opened without blocking fails with EAGAIN, poll tells readability, and
// a hung-up node reports POLLHUP | POLLERR, fails reads with EIO and writes with ENODEV. Mounting
// needs /dev/fuse and the right to mount; where that is missing Available() is false.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::testing {

class FuseHidrawNode {
 public:
  explicit FuseHidrawNode(hid::HidResponder responder = {});
  ~FuseHidrawNode();
  FuseHidrawNode(const FuseHidrawNode&) = delete;
  FuseHidrawNode& operator=(const FuseHidrawNode&) = delete;

  bool Available() const;
  // Why the node could not be mounted.
  const std::string& Reason() const;
  const std::string& Path() const;

  // Answers become readable this long (real time) after the write that caused them.
  void SetAnswerDelay(std::chrono::milliseconds delay);
  // The next `count` writes fail with EAGAIN; a negative count refuses every write, and poll
  // then never reports the node writable.
  void RefuseWrites(int count);
  // The device is gone: poll reports hang-up, reads fail with EIO, writes with ENODEV.
  void HangUp();
  // Every read fails with this errno from now on (0: reads work again).
  void FailReadsWith(int error);
  // A report the device sends by itself, readable at once.
  void Queue(std::vector<std::uint8_t> report);

  std::vector<std::vector<std::uint8_t>> Written() const;
  // Poll requests that the node answered, and reads it refused with EAGAIN.
  int Polls() const;
  int WouldBlockReads() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora::testing
