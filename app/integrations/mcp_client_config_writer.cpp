/*
 * Merges one server entry into a JSON settings file that belongs to another program, and changes
 * as little else as it can. Install, sync and removal each pass a small edit to
 * mutateClaudeDesktopConfig, which reads and parses the file, edits a copy of its servers, backs
 * the old file up and replaces it in one step. A file that cannot be read or is no JSON object is
 * left as it is. Install and sync first check that the launcher path is UTF-8, since JSON could
 * not name it otherwise.
 */
#include "app/integrations/mcp_client_config_writer.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <variant>

#include "app/integrations/file_ops.h"
#include "app/integrations/integration_log.h"

namespace lumora::app {
namespace {

using config_json::Value;

constexpr IntegrationLog kLog{"MCPClientConfigWriter"};
constexpr char kServers[] = "mcpServers";
constexpr char kEntry[] = "lumora";
constexpr char kCommand[] = "command";
constexpr char kDesktopEntry[] = "/claude-desktop.desktop";
// A configuration made by the app is the user's alone.
constexpr mode_t kNewFileMode = 0600;

// logRefusal silences only the log line; the path is refused all the same.
bool refusesPath(const std::string& launcherPath, bool logRefusal = true) {
  const std::optional<std::string> problem =
      MCPClientConfigWriter::launcherPathProblem(launcherPath);
  if (!problem) return false;
  if (logRefusal) kLog.error("Refusing to write Claude Desktop config: " + *problem);
  return true;
}

// Starts from an empty object, so setting it over an older entry also drops that entry's other
// members, such as "args" or "env".
Value entryFor(const std::string& launcherPath) {
  Value entry = Value::object();
  entry.set(kCommand, Value::string(launcherPath));
  return entry;
}

}  // namespace

std::optional<std::string> MCPClientConfigWriter::launcherPathProblem(
    const std::string& launcherPath) {
  // JSON and the `claude` tool take only UTF-8 text: a launcher path that is not would go out as
  // escapes or replacement characters, which name another file than the one on disk.
  if (config_json::isValidUtf8(launcherPath)) return std::nullopt;
  return "the launcher path " + withStrayBytesShown(launcherPath) + " is not valid UTF-8";
}

bool MCPClientConfigWriter::isClaudeDesktopInstalled(const IntegrationPaths& paths) {
  for (const std::string& folder : paths.applicationFolders) {
    if (file_ops::exists(folder + kDesktopEntry)) return true;
  }
  return file_ops::exists(paths.claudeDesktopFolder());
}

bool MCPClientConfigWriter::isClaudeDesktopConfigured(const std::string& launcherPath,
                                                      const std::string& configURL) {
  const file_ops::ReadResult read = file_ops::readWhole(configURL);
  const std::string* bytes = std::get_if<std::string>(&read);
  if (bytes == nullptr) return false;
  const std::optional<Value> top = config_json::parse(*bytes);
  if (!top || !top->isObject()) return false;
  const Value* servers = top->find(kServers);
  if (servers == nullptr || !servers->isObject()) return false;
  const Value* entry = servers->find(kEntry);
  if (entry == nullptr || !entry->isObject()) return false;
  const Value* command = entry->find(kCommand);
  return command != nullptr && command->isString() && command->text == launcherPath &&
         config_json::isValidUtf8(launcherPath);
}

bool MCPClientConfigWriter::mutateClaudeDesktopConfig(
    const std::string& configFile, bool onlyIfChanged,
    const std::function<void(config_json::Value&)>& change) {
  Value top = Value::object();
  const bool existed = file_ops::exists(configFile);
  if (existed) {
    file_ops::ReadResult read = file_ops::readWhole(configFile);
    std::string* bytes = std::get_if<std::string>(&read);
    if (bytes == nullptr) {
      kLog.error("Could not read Claude Desktop config");
      return false;
    }
    // Stands when the text parses but is, say, an array; when parsing fails, parse puts its own
    // reason here, such as "not valid UTF-8".
    std::string why = "not an object";
    std::optional<Value> parsed = config_json::parse(*bytes, &why);
    if (!parsed || !parsed->isObject()) {
      kLog.error("Claude Desktop config is not a JSON object; refusing to overwrite");
      kLog.error("Claude Desktop config at " + configFile + ": " + why);
      return false;
    }
    top = std::move(*parsed);
  }
  Value servers = Value::object();
  // "mcpServers" of another type, such as [1, 2], is treated as absent and gets replaced by an
  // object.
  if (const Value* found = top.find(kServers); found != nullptr && found->isObject()) {
    servers = *found;
  }
  // The edit works on a copy, so comparing with `before` tells whether it changed anything. If
  // not, a sync at launch returns here and leaves no write and no backup behind.
  const Value before = servers;
  change(servers);
  if (onlyIfChanged && servers == before) return true;
  top.set(kServers, std::move(servers));

  const auto failed = [](const std::string& why) {
    kLog.error("Failed to write Claude Desktop config: " + why);
    return false;
  };
  if (auto made = file_ops::makeFolders(file_ops::folderOf(configFile))) {
    return failed(made->description);
  }
  // Read before the file is replaced, because the new file is given this mode: 0640 stays 0640,
  // and a file that did not exist gets 0600.
  const mode_t mode = file_ops::modeOf(configFile).value_or(kNewFileMode);
  // The backup copies the file on disk, not the parsed value, so it keeps the user's own layout.
  // It must come before the replacement, and pruning after it, so that the new copy counts among
  // those kept.
  if (existed) {
    const std::string backup = configFile + ".bak-" + std::to_string(std::time(nullptr));
    // A backup of this second already kept is kept as it is.
    file_ops::copyNew(configFile, backup);
    pruneBackups(configFile, kBackupsKept);
  }
  const std::optional<std::string> bytes = config_json::write(top);
  if (!bytes) return failed("a text in it is not UTF-8");
  if (auto wrote = file_ops::replaceAtomically(configFile, *bytes, mode)) {
    return failed(wrote->description);
  }
  kLog.info("Updated Claude Desktop config at " + configFile);
  return true;
}

bool MCPClientConfigWriter::installIntoClaudeDesktop(const IntegrationPaths& paths,
                                                     const std::string& launcherPath) {
  if (!isClaudeDesktopInstalled(paths)) {
    kLog.info("Claude Desktop not detected; skipping automatic config merge");
    return false;
  }
  if (refusesPath(launcherPath)) return false;
  return mutateClaudeDesktopConfig(paths.claudeDesktopConfig(), false, [&](Value& servers) {
    servers.set(kEntry, entryFor(launcherPath));
  });
}

bool MCPClientConfigWriter::syncClaudeDesktopIfPresent(const IntegrationPaths& paths,
                                                       const std::string& launcherPath,
                                                       bool logRefusal) {
  // No file means nothing to re-point, so this is true even for a path that would be refused.
  if (!file_ops::exists(paths.claudeDesktopConfig())) return true;
  if (refusesPath(launcherPath, logRefusal)) return false;
  // The outcome of the write is not passed on: the result tells only whether the path was refused.
  mutateClaudeDesktopConfig(paths.claudeDesktopConfig(), true, [&](Value& servers) {
    if (servers.find(kEntry) != nullptr) servers.set(kEntry, entryFor(launcherPath));
  });
  return true;
}

bool MCPClientConfigWriter::removeFromClaudeDesktop(const IntegrationPaths& paths) {
  if (!file_ops::exists(paths.claudeDesktopConfig())) return true;
  // With onlyIfChanged false the file is written again, and backed up, even when it held no entry.
  return mutateClaudeDesktopConfig(paths.claudeDesktopConfig(), false,
                                   [](Value& servers) { servers.erase(kEntry); });
}

std::string MCPClientConfigWriter::claudeDesktopSnippet(const std::string& launcherPath) {
  Value servers = Value::object();
  servers.set(kEntry, entryFor(launcherPath));
  Value top = Value::object();
  top.set(kServers, std::move(servers));
  if (std::optional<std::string> written = config_json::write(top)) return *written;
  return claudeDesktopSnippetFallback(launcherPath);
}

std::string MCPClientConfigWriter::claudeDesktopSnippetFallback(const std::string& launcherPath) {
  return "{\n  \"mcpServers\": {\n    \"lumora\": { \"command\": " +
         config_json::quoted(launcherPath) + " }\n  }\n}";
}

std::vector<std::string> MCPClientConfigWriter::claudeCodeArguments(
    const std::string& launcherPath) {
  // The "--" ends the tool's own options, so what follows is taken as the command to run.
  return {"mcp", "add", "--scope", "user", "--transport", "stdio", "lumora", "--", launcherPath};
}

void MCPClientConfigWriter::pruneBackups(const std::string& file, std::size_t keeping) {
  const std::string prefix = file_ops::nameOf(file) + ".bak-";
  const std::string folder = file_ops::folderOf(file);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    // Only names that begin with the file's own name and ".bak-" are candidates, so other files in
    // the folder are never deleted.
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  ::closedir(dir);
  if (names.size() <= keeping) return;
  // The names end in seconds since 1970 with the same number of digits, so text order is age
  // order, oldest first.
  std::sort(names.begin(), names.end());
  // Adding to i avoids an unsigned subtraction that could wrap. With 4 names and 3 to keep, only i
  // = 0 passes (0 + 3 < 4), so just the oldest goes.
  for (size_t i = 0; i + keeping < names.size(); ++i) ::unlink((folder + "/" + names[i]).c_str());
}

}  // namespace lumora::app
