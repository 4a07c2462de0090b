#include "testing/obs/fake_obs_server.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <boost/json.hpp>
#include <fstream>

namespace lumora::testing {
namespace {

std::string Base64Sha256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char out[4 * EVP_MAX_MD_SIZE];
  const int n = EVP_EncodeBlock(out, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string Quoted(const std::string& text) {
  return boost::json::serialize(boost::json::value(text));
}

}  // namespace

std::filesystem::path WriteObsSettings(const std::filesystem::path& config_home,
                                       const ObsSettings& settings) {
  boost::json::object o;
  if (settings.port) o["server_port"] = *settings.port;
  if (settings.auth_required) o["auth_required"] = *settings.auth_required;
  if (settings.password) o["server_password"] = *settings.password;
  if (settings.enabled) o["server_enabled"] = *settings.enabled;
  const std::filesystem::path folder = config_home / "obs-studio/plugin_config/obs-websocket";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "config.json";
  std::ofstream(file) << boost::json::serialize(o);
  return file;
}

std::string FakeObsServer::Authentication(const std::string& password, const std::string& salt,
                                          const std::string& challenge) {
  return Base64Sha256(Base64Sha256(password + salt) + challenge);
}

FakeObsServer::FakeObsServer(Options options, std::string address)
    : options_(std::move(options)), server_(std::move(address)) {
  server_.SetHandlers({
      [this](const auto& c) { OnOpened(c); },
      [this](const auto& c, const std::string& m) { OnMessage(c, m); },
      [this](const auto& c) {
        std::lock_guard lock(mu_);
        std::erase_if(identified_, [&](const auto& w) {
          const auto held = w.lock();
          return !held || held == c;
        });
      },
  });
}

FakeObsServer::~FakeObsServer() = default;

void FakeObsServer::OnOpened(const std::shared_ptr<FakeWsConnection>& connection) {
  if (options_.silent) return;
  std::string auth;
  if (options_.password)
    auth = fmt::format(R"(,"authentication":{{"challenge":{},"salt":{}}})",
                       Quoted(options_.challenge), Quoted(options_.salt));
  connection->Send(
      fmt::format(R"({{"op":0,"d":{{"obsWebSocketVersion":"5.1.0","rpcVersion":1{}}}}})", auth));
}

void FakeObsServer::OnMessage(const std::shared_ptr<FakeWsConnection>& connection,
                              const std::string& text) {
  {
    std::lock_guard lock(mu_);
    received_.push_back(text);
  }
  boost::system::error_code ec;
  const auto message = boost::json::parse(text, ec);
  if (ec || !message.is_object()) return;
  const auto* op = message.as_object().if_contains("op");
  const auto* d = message.as_object().if_contains("d");
  if (op == nullptr || d == nullptr || !d->is_object()) return;
  if (*op == 1) {
    if (options_.password) {
      const auto* answer = d->as_object().if_contains("authentication");
      const auto expected = Authentication(*options_.password, options_.salt, options_.challenge);
      if (answer == nullptr || !answer->is_string() || answer->as_string() != expected) {
        if (options_.drop_after_refusal) {
          connection->CloseAndDrop(4009, "Authentication failed.", *options_.drop_after_refusal);
        } else {
          connection->Close(4009);
        }
        return;
      }
    }
    {
      std::lock_guard lock(mu_);
      identified_.push_back(connection);
    }
    connection->Send(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
  } else if (*op == 6) {
    const auto* id = d->as_object().if_contains("requestId");
    const auto* type = d->as_object().if_contains("requestType");
    if (id == nullptr || !id->is_string() || type == nullptr || *type != "GetSceneList") return;
    connection->Send(SceneListResponse(std::string(id->as_string())));
  }
}

std::string FakeObsServer::SceneIdMembers(const FakeObsScene& scene, const char* uuid_key,
                                          const char* name_key) const {
  if (options_.uuids)
    return fmt::format(R"("{}":{},"{}":{})", name_key, Quoted(scene.name), uuid_key,
                       Quoted(scene.uuid));
  return fmt::format(R"("{}":{})", name_key, Quoted(scene.name));
}

std::string FakeObsServer::SceneListResponse(const std::string& request_id) const {
  std::lock_guard lock(mu_);
  std::string scenes;
  const int count = static_cast<int>(scenes_.size());
  FakeObsScene program{program_, ""};
  for (int i = 0; i < count; ++i) {
    const auto& scene = scenes_[static_cast<std::size_t>(i)];
    if (scene.name == program_) program = scene;
    if (!scenes.empty()) scenes += ',';
    // OBS numbers its list from the bottom.
    scenes += fmt::format(R"({{"sceneIndex":{},{}}})", count - 1 - i,
                          SceneIdMembers(scene, "sceneUuid", "sceneName"));
  }
  return fmt::format(
      R"({{"op":7,"d":{{"requestType":"GetSceneList","requestId":{},)"
      R"("requestStatus":{{"result":true,"code":100}},"responseData":{{{},"scenes":[{}]}}}}}})",
      Quoted(request_id),
      SceneIdMembers(program, "currentProgramSceneUuid", "currentProgramSceneName"), scenes);
}

void FakeObsServer::SetScenes(std::vector<FakeObsScene> scenes, std::string program) {
  std::lock_guard lock(mu_);
  scenes_ = std::move(scenes);
  program_ = std::move(program);
}

void FakeObsServer::SwitchProgramScene(const std::string& name) {
  FakeObsScene scene{name, ""};
  {
    std::lock_guard lock(mu_);
    program_ = name;
    for (const auto& s : scenes_)
      if (s.name == name) scene = s;
  }
  SendEvent("CurrentProgramSceneChanged",
            "{" + SceneIdMembers(scene, "sceneUuid", "sceneName") + "}");
}

void FakeObsServer::SendEvent(const std::string& type, const std::string& data_json) {
  SendRaw(fmt::format(R"({{"op":5,"d":{{"eventType":{},"eventIntent":4,"eventData":{}}}}})",
                      Quoted(type), data_json));
}

void FakeObsServer::SendRaw(const std::string& text) {
  std::vector<std::shared_ptr<FakeWsConnection>> targets;
  {
    std::lock_guard lock(mu_);
    for (const auto& w : identified_)
      if (auto c = w.lock()) targets.push_back(std::move(c));
  }
  for (const auto& c : targets) c->Send(text);
}

void FakeObsServer::DropAll() {
  for (const auto& c : server_.OpenConnections()) c->Drop();
}

std::vector<std::string> FakeObsServer::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

std::size_t FakeObsServer::Identified() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& w : identified_) n += w.expired() ? 0 : 1;
  return n;
}

}  // namespace lumora::testing
