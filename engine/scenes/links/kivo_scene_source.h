// The scene source for Kivo Studio: its scene socket (a Unix stream socket of the signed-in
// user), framed JSON messages in both directions, the scene list and the current scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/scenes/links/scene_link_records.h"

namespace lumora::scenes::links {

// Payload buffers handed back after each frame, so a steady stream of frames allocates nothing.
class FrameBufferPool {
 public:
  std::vector<char> Rent(std::size_t size);
  void Return(std::vector<char> buffer);
  std::uint64_t Allocations() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<char>> free_;
  std::uint64_t allocations_ = 0;
};

class KivoMessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KivoSceneSource final : public ISceneSource {
 public:
  // The cap on a frame's length field (10 MiB): a longer frame ends the connection before any
  // buffer is made for it.
  static constexpr std::int32_t kMaxPayload = 10'485'760;

  // "/tmp/kivo-studio-<euid>.sock".
  static std::string DefaultSocketPath();
  // The greeting: type 1, length 36, {"type":"hello","protocolVersion":1}.
  static const std::string& Greeting();
  static std::string Frame(std::uint8_t type, std::string_view payload);
  // Reports one payload; throws KivoMessageError for a malformed one.
  static void Dispatch(std::string_view payload, ISceneSourceListener& listener);

  KivoSceneSource(core::Executor executor, core::IClock& clock,
                  std::string socket_path = DefaultSocketPath(),
                  std::shared_ptr<FrameBufferPool> pool = std::make_shared<FrameBufferPool>());

  SceneLinkSource Kind() const override { return SceneLinkSource::Kivo; }
  core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                       core::CancellationToken stop) override;

 private:
  core::Task<SceneLinkStatus> RunOnStrand(ISceneSourceListener& listener,
                                          core::CancellationToken stop);

  core::Executor executor_;
  core::IClock& clock_;
  std::string socket_path_;
  std::shared_ptr<FrameBufferPool> pool_;
};

}  // namespace lumora::scenes::links
