// A stand-in for Claude Code's `claude` tool in the registrar's tests and benchmark.
//
// Each run appends one JSON line to the file FAKE_CLAUDE_LOG names: {"args": [every argument
// after the program name, exactly], "CLAUDE_CONFIG_DIR": its value or null, "PATH": its value}.
// FAKE_CLAUDE_HANG=1 makes it sleep (at most two minutes) before anything else;
// FAKE_CLAUDE_EXIT=<n> makes it exit with n after writing FAKE_CLAUDE_STDERR to standard error.
// Otherwise it answers "--version", and keeps "mcp add --scope user --transport stdio NAME --
// COMMAND" and "mcp remove NAME --scope user" in .claude.json of CLAUDE_CONFIG_DIR or HOME, as
// the real tool does.
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace json = boost::json;

namespace {

std::string configPath() {
  const char* dir = std::getenv("CLAUDE_CONFIG_DIR");
  if (dir == nullptr || dir[0] == '\0') dir = std::getenv("HOME");
  return std::string(dir == nullptr ? "." : dir) + "/.claude.json";
}

void record(const std::vector<std::string>& args) {
  const char* log = std::getenv("FAKE_CLAUDE_LOG");
  if (log == nullptr) return;
  json::array list;
  for (const std::string& a : args) list.emplace_back(a);
  json::object line{{"args", list}};
  const char* dir = std::getenv("CLAUDE_CONFIG_DIR");
  line["CLAUDE_CONFIG_DIR"] = dir == nullptr ? json::value(nullptr) : json::value(dir);
  const char* path = std::getenv("PATH");
  line["PATH"] = path == nullptr ? "" : path;
  std::ofstream(log, std::ios::app) << json::serialize(line) << '\n';
}

json::object readConfig() {
  std::ifstream in(configPath());
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  json::error_code error;
  json::value parsed = json::parse(text.str(), error);
  if (error || !parsed.is_object()) {
    std::cerr << "Invalid config\n";
    std::exit(1);
  }
  return parsed.as_object();
}

void writeConfig(const json::object& config) {
  std::ofstream(configPath(), std::ios::trunc) << json::serialize(config);
}

int add(const std::vector<std::string>& a) {
  // mcp add --scope user --transport stdio NAME -- COMMAND
  if (a.size() != 9 || a[2] != "--scope" || a[3] != "user" || a[4] != "--transport" ||
      a[5] != "stdio" || a[7] != "--") {
    std::cerr << "unexpected arguments\n";
    return 2;
  }
  json::object config = readConfig();
  json::value& servers = config["mcpServers"];
  if (!servers.is_object()) servers = json::object();
  if (servers.as_object().contains(a[6])) {
    std::cerr << "MCP server " << a[6] << " already exists in user config\n";
    return 1;
  }
  servers.as_object()[a[6]] = json::object{
      {"type", "stdio"}, {"command", a[8]}, {"args", json::array()}, {"env", json::object()}};
  writeConfig(config);
  return 0;
}

int remove(const std::vector<std::string>& a) {
  json::object config = readConfig();
  json::value* servers = config.if_contains("mcpServers");
  if (a.size() < 3 || servers == nullptr || !servers->is_object() ||
      servers->as_object().erase(a[2]) == 0) {
    std::cerr << "No user-scoped MCP server found with name: " << (a.size() > 2 ? a[2] : "")
              << "\n";
    return 1;
  }
  writeConfig(config);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  record(args);
  if (const char* hang = std::getenv("FAKE_CLAUDE_HANG"); hang != nullptr && hang[0] == '1') {
    std::this_thread::sleep_for(std::chrono::minutes(2));
  }
  if (const char* text = std::getenv("FAKE_CLAUDE_STDERR")) std::cerr << text;
  if (const char* code = std::getenv("FAKE_CLAUDE_EXIT")) return std::atoi(code);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "2.0.0 (Claude Code)\n";
    return 0;
  }
  if (args.size() >= 2 && args[0] == "mcp" && args[1] == "add") return add(args);
  if (args.size() >= 2 && args[0] == "mcp" && args[1] == "remove") return remove(args);
  return 0;
}
