#include "engine/scenes/links/obs_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/base/json/json_reader.h"
#include "engine/core/log/app_log.h"

namespace lumora::scenes::links {
namespace {

constexpr std::string_view kCategory = "scene-links";

bool IsPort(long long port) { return port >= 1 && port <= 65535; }

std::string_view TrimStart(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <class Reader>
auto TryRead(const std::filesystem::path& path, Reader reader) -> decltype(reader(std::string())) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("{} cannot be opened", path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return reader(text.str());
  } catch (const std::exception& e) {
    core::AppLog::Warning(kCategory,
                          fmt::format("can't read OBS's WebSocket settings: {}", e.what()));
    return {};
  }
}

}  // namespace

std::vector<std::filesystem::path> ObsDirectories() {
  std::vector<std::filesystem::path> folders;
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0')
    folders.emplace_back(std::filesystem::path(xdg) / "obs-studio");
  else if (home != nullptr && *home != '\0')
    folders.emplace_back(std::filesystem::path(home) / ".config" / "obs-studio");
  if (home != nullptr && *home != '\0')
    folders.emplace_back(std::filesystem::path(home) /
                         ".var/app/com.obsproject.Studio/config/obs-studio");
  return folders;
}

ObsConfig ParseObsJson(std::string_view text) {
  const auto root = json::Parse(text);
  if (!root.is_object()) throw std::runtime_error("the settings are not an object");
  const auto& o = root.as_object();
  ObsConfig config;
  if (const auto* port = o.if_contains("server_port")) {
    if (!port->is_number()) throw std::runtime_error("\"server_port\" is not a number");
    if (port->is_int64() && IsPort(port->as_int64())) {
      config.Port = static_cast<int>(port->as_int64());
    } else if (port->is_uint64() && port->as_uint64() <= 65535 && port->as_uint64() >= 1) {
      config.Port = static_cast<int>(port->as_uint64());
    }
  }
  const auto* auth = o.if_contains("auth_required");
  const bool no_auth = auth != nullptr && auth->is_bool() && !auth->as_bool();
  if (!no_auth) {
    if (const auto* password = o.if_contains("server_password")) {
      if (password->is_string())
        config.Password = std::string(password->as_string());
      else if (!password->is_null())
        throw std::runtime_error("\"server_password\" is not text");
    }
  }
  if (const auto* enabled = o.if_contains("server_enabled"); enabled && enabled->is_bool())
    config.ServerEnabled = enabled->as_bool();
  return config;
}

std::string UnescapeIni(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::optional<ObsConfig> ParseObsIni(std::string_view text) {
  std::map<std::string, std::string, std::less<>> keys;
  bool in_section = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = TrimStart(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      in_section = TrimEnd(line) == "[OBSWebSocket]";
      continue;
    }
    if (!in_section) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    keys[std::string(TrimEnd(line.substr(0, eq)))] = UnescapeIni(line.substr(eq + 1));
  }
  if (keys.empty()) return std::nullopt;
  ObsConfig config;
  if (const auto it = keys.find("ServerPort"); it != keys.end()) {
    auto value = TrimEnd(TrimStart(it->second));
    if (value.starts_with('+')) value.remove_prefix(1);
    int port = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), port);
    if (r.ec == std::errc() && r.ptr == value.data() + value.size() && IsPort(port))
      config.Port = port;
  }
  const auto auth = keys.find("AuthRequired");
  if (auth == keys.end() || Lower(TrimEnd(TrimStart(auth->second))) != "false") {
    if (const auto it = keys.find("ServerPassword"); it != keys.end()) config.Password = it->second;
  }
  if (const auto it = keys.find("ServerEnabled"); it != keys.end()) {
    const auto value = Lower(TrimEnd(TrimStart(it->second)));
    if (value == "true") config.ServerEnabled = true;
    if (value == "false") config.ServerEnabled = false;
  }
  return config;
}

std::vector<ObsConfig> ReadObsConfigs(const std::vector<std::filesystem::path>& folders) {
  std::vector<ObsConfig> configs;
  auto add = [&](const std::optional<ObsConfig>& config) {
    if (config && std::find(configs.begin(), configs.end(), *config) == configs.end())
      configs.push_back(*config);
  };
  for (const auto& folder : folders) {
    add(TryRead(folder / "plugin_config/obs-websocket/config.json",
                [](const std::string& t) { return std::optional<ObsConfig>(ParseObsJson(t)); }));
    add(TryRead(folder / "global.ini", [](const std::string& t) { return ParseObsIni(t); }));
  }
  if (configs.empty()) configs.push_back(ObsConfig{});
  return configs;
}

}  // namespace lumora::scenes::links
