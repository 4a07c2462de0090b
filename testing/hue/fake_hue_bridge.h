// A Hue bridge on a loopback address that speaks CLIP v2 over HTTPS: the light, device and
// zigbee_connectivity lists, light PUTs (recorded, applied to the light, answered with the status
// the test chose) and the event stream, into which the test pushes events and comments, or which
// it ends, drops or leaves silent. Its certificate can be swapped for new connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"
#include "testing/tls/test_certificates.h"

namespace lumora::testing {

class FakeHueBridge {
 public:
  FakeHueBridge(const std::string& address, const TestKeyPair& certificate,
                std::string app_key = "test-app-key");

  // "host:port", as a saved bridge record holds it.
  std::string Address() const;
  FakeHttpServer& Server() { return server_; }
  void SetCertificate(const TestKeyPair& certificate);

  // Each list as the JSON array of its resource objects.
  void SetResources(const std::string& type, std::string json_array);
  std::string Resource(const std::string& type, const std::string& id) const;
  // Answers every request 403, as a bridge that revoked the key.
  void SetRevoked(bool revoked);
  // The status of later PUTs (200, 207, 403, 429, 503 ...), and how long each takes.
  void SetPutStatus(int status);
  void SetPutDelay(std::chrono::milliseconds delay);
  void SetReadStatus(int status);

  // The pairing side: GET "api/config" (no key needed) and the registration POST to "api".
  struct Config {
    std::optional<std::string> name = "Fake Bridge";
    std::optional<std::string> bridge_id;
    std::optional<std::string> model_id = "BSB002";
    std::optional<std::string> sw_version = "1968096020";
  };
  enum class Registration { kButton, kEmptyArray, kOtherError, kMalformed, kStatus500 };
  void SetConfig(Config config);
  void SetConfigDelay(std::chrono::milliseconds delay);
  void SetRegistration(Registration registration);
  // Registrations answer error 101 until the button is pressed, then grant this key.
  void PressButton();
  std::size_t Registrations() const;
  const std::string& AppKey() const { return app_key_; }

  std::vector<RecordedRequest> Puts() const;
  std::size_t GetCount(const std::string& type) const;

  // The event stream: whether a client holds it, and what goes down it.
  bool StreamOpen() const;
  bool WaitForStream(std::chrono::milliseconds timeout) const;
  std::size_t StreamOpenings() const;
  void PushEvents(const std::string& json_array);
  void PushRaw(const std::string& text);
  void EndStream();
  void DropStream();

 private:
  FakeReply Handle(const RecordedRequest& request);
  FakeReply HandlePairing(const RecordedRequest& request);
  std::shared_ptr<FakePushStream> CurrentStream() const;

  std::string app_key_;
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> resources_;  // type -> array text
  bool revoked_ = false;
  int put_status_ = 200;
  int read_status_ = 200;
  std::chrono::milliseconds put_delay_{0};
  std::shared_ptr<FakePushStream> stream_;
  Config config_;
  std::chrono::milliseconds config_delay_{0};
  Registration registration_ = Registration::kButton;
  bool pressed_ = false;
  std::size_t registrations_ = 0;
  std::size_t openings_ = 0;
  FakeHttpServer server_;
};

}  // namespace lumora::testing
