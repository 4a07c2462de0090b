/*
 * Connects the device's answers to an HTTP server and lets a test wait for PUTs by polling the
 * request log.
 */
#include "testing/elgato/fake_elgato_light.h"

#include <thread>

namespace lumora::testing {

FakeElgatoLight::FakeElgatoLight(const std::string& address, std::uint16_t port)
    : server_(address, port) {
  server_.SetHandler([this](const RecordedRequest& r) { return Handle(r); });
}

bool FakeElgatoLight::WaitForPuts(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (Puts().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look catches a PUT that came during the final sleep.
  return Puts().size() >= count;
}

}  // namespace lumora::testing
