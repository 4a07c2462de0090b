// A fake Kivo Studio: listens on a Unix stream socket at the path given, accepts one client at a
// time, records what it got and sends the frames the test scripts ("enumerate", "state", any
// bytes at all).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace lumora::testing {

class FakeKivoStudio {
 public:
  explicit FakeKivoStudio(std::string path);
  ~FakeKivoStudio();
  FakeKivoStudio(const FakeKivoStudio&) = delete;
  FakeKivoStudio& operator=(const FakeKivoStudio&) = delete;

  // A frame of the studio's format: type, big-endian length, payload.
  static std::string Frame(std::uint8_t type, std::string_view payload);
  static std::string Enumerate(const std::string& scenes_json);
  static std::string State(const std::string& scene_id);

  // Waits (bounded) for a client and for at least `bytes` bytes from it.
  bool WaitForClient(std::size_t bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits (bounded) until the current client has closed its side.
  bool WaitForClientEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Send(std::string_view bytes);
  void CloseClient();
  std::string Received() const;
  int Accepted() const;

 private:
  void Serve();

  const std::string path_;
  int listener_ = -1;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int client_ = -1;
  int accepted_ = 0;
  bool client_ended_ = false;
  bool stopping_ = false;
  std::string received_;
  std::thread thread_;
};

}  // namespace lumora::testing
