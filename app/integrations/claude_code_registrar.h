// Claude Code's registration of the agent bridge: the user-wide MCP server "lumora" in its
// .claude.json, which it reads itself and changes only through Claude Code's own `claude` tool.
// A registrar is a value: where the file is and how to run the tool. The tool is looked up on a
// widened search path and started without a shell, its arguments as a list, with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora::app {

// How Claude Code's tool is run.
struct ClaudeRunOptions {
  std::chrono::milliseconds limit{30000};
  // Searched after the home folder's two and before PATH.
  std::vector<std::string> fixedFolders{"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin"};
};

class ClaudeCodeRegistrar {
 public:
  // The outcome of one run of the tool.
  enum class Run : uint8_t {
    succeeded,  // exit status 0
    failed,     // not started, past the time limit, killed, or any other status
    missing,    // no `claude` on the search path, or status 127
  };
  // What the file holds for the bridge.
  enum class Entry : uint8_t { absent, current, different };

  using Environment = std::map<std::string, std::string>;
  using Runner = std::function<Run(const std::vector<std::string>& arguments)>;

  using RunOptions = ClaudeRunOptions;

  std::string configURL;
  Runner runClaude;

  // Made once from the process's environment.
  static const ClaudeCodeRegistrar& forCurrentUser();
  // What forCurrentUser is made of: an empty CLAUDE_CONFIG_DIR is dropped, the file is
  // .claude.json in CLAUDE_CONFIG_DIR or else in the home folder, and the tool runs with this
  // environment.
  static ClaudeCodeRegistrar forEnvironment(Environment environment, RunOptions options = {});
  static Environment processEnvironment();
  // The file for a home folder and an optional profile folder (used when not empty).
  static std::string configURLFor(const std::string& home,
                                  const std::optional<std::string>& profile);
  static const std::vector<std::string>& removeArguments();

  // Registers the bridge unless a "lumora" server exists already.
  void install(const std::string& launcherPath) const;
  // True when nothing of the app's stays registered.
  bool remove(const std::string& launcherPath) const;
  bool isRegistered(const std::string& launcherPath) const;
  // None when the file cannot be read (other than missing) or is not a JSON object; then
  // `unreadable`, when given, says why it is not.
  std::optional<Entry> entry(const std::string& launcherPath,
                             std::string* unreadable = nullptr) const;

  // The folders searched for `claude`, in order: $HOME/.local/bin, $HOME/.claude/local, the
  // fixed folders, then PATH's.
  static std::vector<std::string> searchFolders(const Environment& environment,
                                                const RunOptions& options);
  static Run runInstalledClaude(const std::vector<std::string>& arguments,
                                const Environment& environment, const RunOptions& options);

 private:
  // Logs why the file is left alone.
  void keepUnreadable(const std::string& why) const;
};

}  // namespace lumora::app
