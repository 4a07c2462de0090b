// A fake OBS WebSocket server (protocol 5) on 127.0.0.x: Hello with or without a password
// challenge, close 4009 on a wrong answer (with or without dropping the socket at once),
// GetSceneList with or without scene uuids, scripted
// scene and collection events, silence, drops, and a record of every message it got.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/ws/fake_web_socket_server.h"

namespace lumora::testing {

struct FakeObsScene {
  std::string name;
  std::string uuid;
};

// What OBS's own settings say about its WebSocket server, as OBS writes them.
struct ObsSettings {
  std::optional<int> port;
  std::optional<std::string> password;  // none: no "server_password"
  std::optional<bool> auth_required;
  std::optional<bool> enabled;
};

// Writes "obs-studio/plugin_config/obs-websocket/config.json" under `config_home` (the folder
// XDG_CONFIG_HOME names); answers the file's path.
std::filesystem::path WriteObsSettings(const std::filesystem::path& config_home,
                                       const ObsSettings& settings);

class FakeObsServer {
 public:
  struct Options {
    std::optional<std::string> password;
    std::string salt = "lM9Bq8s0EtxU1Q==";
    std::string challenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
    bool uuids = true;
    // No Hello at all: the client's handshake limit has to end it.
    bool silent = false;
    // How the socket ends right after the 4009 close, as obs-websocket drops a refused client;
    // none waits for the client's close answer.
    std::optional<SocketEnd> drop_after_refusal;
  };

  explicit FakeObsServer(Options options, std::string address = "127.0.0.1");
  ~FakeObsServer();
  FakeObsServer(const FakeObsServer&) = delete;
  FakeObsServer& operator=(const FakeObsServer&) = delete;

  std::uint16_t Port() const { return server_.Port(); }

  // Top of OBS's list first, as OBS shows it.
  void SetScenes(std::vector<FakeObsScene> scenes, std::string program);
  // Switches the program scene and tells every identified client.
  void SwitchProgramScene(const std::string& name);
  void SendEvent(const std::string& type, const std::string& data_json);
  void SendRaw(const std::string& text);
  void DropAll();

  // Every message received, in order, across connections.
  std::vector<std::string> Received() const;
  std::size_t Connections() const { return server_.ConnectionsAccepted(); }
  std::size_t Identified() const;

  // The authentication text of the published scheme, computed here on its own.
  static std::string Authentication(const std::string& password, const std::string& salt,
                                    const std::string& challenge);

 private:
  void OnOpened(const std::shared_ptr<FakeWsConnection>& connection);
  void OnMessage(const std::shared_ptr<FakeWsConnection>& connection, const std::string& text);
  std::string SceneListResponse(const std::string& request_id) const;
  std::string SceneIdMembers(const FakeObsScene& scene, const char* uuid_key,
                             const char* name_key) const;

  const Options options_;
  mutable std::mutex mu_;
  std::vector<FakeObsScene> scenes_;
  std::string program_;
  std::vector<std::string> received_;
  // Weak: connections belong to the server and must not outlive its I/O.
  std::vector<std::weak_ptr<FakeWsConnection>> identified_;
  // Last, so it is destroyed first: its thread calls back into the state above until then.
  FakeWebSocketServer server_;
};

}  // namespace lumora::testing
