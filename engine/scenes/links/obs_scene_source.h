// The scene source for OBS, a client of obs-websocket 5 on the loopback address: identifies
// itself (answering the password challenge), asks for the scene list, follows scene events and
// reports the scenes, the program scene and renamed scenes to its listener.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/scenes/links/scene_link_records.h"

namespace lumora::scenes::links {

// What OBS's settings say about its WebSocket server.
struct ObsConfig {
  int Port = 4455;
  std::optional<std::string> Password;
  std::optional<bool> ServerEnabled;
  bool operator==(const ObsConfig&) const = default;
};

// The state of one connection attempt.
struct ObsSession {
  std::optional<std::string> Password;
  std::uint32_t RequestCount = 0;
  std::uint32_t FirstAccepted = 0;
  std::uint32_t LastApplied = 0;
  bool Identified = false;
  bool ProgramSceneSeen = false;
  bool CollectionPending = false;
  bool CollectionChanging = false;
  bool ListFailed = false;
};

// A message that cannot be read as the protocol has it; ends the connection.
class ObsMessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ObsSceneSource final : public ISceneSource {
 public:
  // The configurations to try, in order; never empty.
  using ConfigReader = std::function<std::vector<ObsConfig>()>;

  // Longer messages end the connection; OBS's scene lists are far smaller.
  static constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;

  ObsSceneSource(ConfigReader configs, core::Executor executor, core::IClock& clock,
                 std::string host = "127.0.0.1");

  SceneLinkSource Kind() const override { return SceneLinkSource::Obs; }
  core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                       core::CancellationToken stop) override;

  // One received message; the text to send back, if any. Throws ObsMessageError.
  static std::optional<std::string> Handle(const boost::json::value& message, ObsSession& session,
                                           ISceneSourceListener& listener);
  static std::string Identify(const boost::json::object& hello,
                              const std::optional<std::string>& password);
  static std::string AuthResponse(const std::string& password, const std::string& salt,
                                  const std::string& challenge);
  static std::string SceneListRequest(const std::string& tag, ObsSession& session);

 private:
  struct Outcome {
    SceneLinkStatus status;
    bool identified;
  };
  core::Task<Outcome> RunConnection(const ObsConfig& config, ISceneSourceListener& listener,
                                    core::CancellationToken stop);

  ConfigReader configs_;
  core::Executor executor_;
  core::IClock& clock_;
  std::string host_;
};

}  // namespace lumora::scenes::links
