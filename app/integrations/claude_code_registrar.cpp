/*
 * Adds and removes the "lumora" server entry in Claude Code's user config by running the claude
 * command line tool; the config file itself is just read here. install() and remove() first
 * classify the present entry with entry() and call runClaude when there is something to change.
 * forEnvironment() binds runClaude to runInstalledClaude() and derives the config path from the
 * same environment, so the file read and the file the tool edits agree. runInstalledClaude() finds
 * the program and spawns it, and Child waits for it within a limit while collecting its error
 * output.
 */
#include "app/integrations/claude_code_registrar.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <variant>

#include "app/integrations/config_json.h"
#include "app/integrations/file_ops.h"
#include "app/integrations/integration_log.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/mcp_client_config_writer.h"

extern char** environ;

namespace lumora::app {
namespace {

using Clock = std::chrono::steady_clock;
using config_json::Value;

constexpr IntegrationLog kLog{"ClaudeCodeRegistrar"};
// How long the standard error may stay open after the tool ended (a child it left behind).
constexpr auto kErrorOutputGrace = std::chrono::seconds(1);
// How long a tool asked to terminate gets before it is killed.
constexpr auto kTerminateGrace = std::chrono::seconds(1);

std::string trimmed(std::string_view text) {
  // A fixed list keeps the result independent of the locale. Text of blanks alone ends up empty.
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // access() with X_OK also succeeds for folders, so the regular file check is needed. stat()
  // follows links, so a link to a program counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(between);
    out += parts[i];
  }
  return out;
}

// Rounded up, so a wait never ends before its deadline.
int msUntil(Clock::time_point deadline) {
  // With 0.2 ms left this gives 1, so 0 means the deadline has passed, which the callers take as
  // their signal to stop.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// One child and its standard error: waits for its end within a limit while draining the pipe.
class Child {
 public:
  // Takes over the pipe's read end and closes it later. If pidfd_open fails, pidfd_ is -1 and
  // waitUntil() falls back to short polls.
  Child(pid_t pid, int errorOutput) : pid_(pid), pipe_(errorOutput) {
    // glibc 2.36's <sys/pidfd.h> declares it without C linkage, so through the system call.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  }
  // Closes descriptors but doesn't reap the child. The owner has to call waitUntil() until it
  // yields a status, or terminate(), or a zombie stays behind.
  ~Child() {
    if (pipe_ >= 0) ::close(pipe_);
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status once the child ended before `deadline`.
  std::optional<int> waitUntil(Clock::time_point deadline) {
    // Reaping comes before the time check, so a child that has already ended is reported even when
    // the deadline is past. The pipe is read while waiting because a child that fills it would
    // block on its write and not end. Without a pidfd each wait is at most 5 ms.
    for (;;) {
      if (auto status = reap()) return status;
      const int left = msUntil(deadline);
      if (left == 0) return std::nullopt;
      // Without a pidfd the end is noticed by polling.
      pollOnce(pidfd_ >= 0 ? left : std::min(left, 5), true);
    }
  }
  // Reads what is left of the standard error until its end or `deadline`.
  void drainUntil(Clock::time_point deadline) {
    // readSome() sets pipe_ to -1 at the end of the stream, which ends the loop. A process the
    // tool left behind can hold the write end open, and then the deadline ends it.
    while (pipe_ >= 0) {
      const int left = msUntil(deadline);
      if (left == 0) return;
      pollOnce(left, false);
    }
  }
  // Meant for after waitUntil() gave no status: the child is then not yet reaped, so its pid can't
  // have passed to another process. The grace period goes through waitUntil(), which keeps reading
  // the pipe while the tool shuts down.
  void terminate() {
    ::kill(pid_, SIGTERM);
    if (waitUntil(Clock::now() + kTerminateGrace)) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL can't be caught, so this wait has no limit of its own; it is repeated when a signal
    // interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  const std::string& errorOutput() const { return error_; }

 private:
  // With WNOHANG, waitpid returns 0 while the child runs, which gives no status here. The value
  // 255 << 8 is the wait status of a normal exit with code 255, so the caller's macros read it
  // like a real one.
  std::optional<int> reap() {
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) return status;
    // Reaped elsewhere: the outcome is unknown, which counts as a failure.
    if (got < 0) return 255 << 8;
    return std::nullopt;
  }
  // The pipe has to be the first entry, since fds[0] is taken for it below. The pidfd just wakes
  // the poll, and the caller then reaps. With neither descriptor, count is 0 and poll is a plain
  // sleep.
  void pollOnce(int timeoutMs, bool withChild) {
    pollfd fds[2];
    nfds_t count = 0;
    if (pipe_ >= 0) fds[count++] = pollfd{pipe_, POLLIN, 0};
    if (withChild && pidfd_ >= 0) fds[count++] = pollfd{pidfd_, POLLIN, 0};
    if (::poll(fds, count, timeoutMs) <= 0) return;
    // A hang-up has to lead to a read as well: that read returns 0 and closes the pipe. Otherwise
    // poll would return at once each time and the loop would spin.
    if (pipe_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readSome();
  }
  // Called after poll reported the pipe, so the read doesn't wait. One call takes up to 16 KiB;
  // what remains wakes the next poll.
  void readSome() {
    char buffer[16384];
    const ssize_t got = ::read(pipe_, buffer, sizeof buffer);
    if (got > 0) {
      error_.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(pipe_);
      // Keeps the destructor from closing the descriptor twice and takes the pipe out of later
      // polls.
      pipe_ = -1;
    }
  }

  pid_t pid_;
  int pipe_;
  int pidfd_ = -1;
  std::string error_;
};

}  // namespace

ClaudeCodeRegistrar::Environment ClaudeCodeRegistrar::processEnvironment() {
  Environment environment;
  for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
    const std::string_view entry(*at);
    const size_t equals = entry.find('=');
    // Entries without a name or without "=" are skipped. The first "=" splits, so "A=b=c" gives A
    // with the value "b=c".
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.emplace(std::string(entry.substr(0, equals)),
                        std::string(entry.substr(equals + 1)));
  }
  return environment;
}

const ClaudeCodeRegistrar& ClaudeCodeRegistrar::forCurrentUser() {
  // Built on the first call and kept for the life of the process; later changes to the environment
  // aren't seen.
  static const ClaudeCodeRegistrar registrar = forEnvironment(processEnvironment());
  return registrar;
}

ClaudeCodeRegistrar ClaudeCodeRegistrar::forEnvironment(Environment environment,
                                                        RunOptions options) {
  // An empty value means the same as none to configURLFor(). Erasing it before the environment is
  // captured shows the tool an unset variable too.
  if (auto dir = environment.find("CLAUDE_CONFIG_DIR");
      dir != environment.end() && dir->second.empty()) {
    environment.erase(dir);
  }
  const auto home = environment.find("HOME");
  const std::string homeDir =
      homeFolderFrom(home != environment.end() ? home->second.c_str() : nullptr);
  std::optional<std::string> profile;
  if (auto dir = environment.find("CLAUDE_CONFIG_DIR"); dir != environment.end()) {
    profile = dir->second;
  }
  ClaudeCodeRegistrar registrar;
  registrar.configURL = configURLFor(homeDir, profile);
  // The environment is moved into the function here, so the home folder and profile had to be
  // copied out above.
  registrar.runClaude = [environment = std::move(environment),
                         options = std::move(options)](const std::vector<std::string>& arguments) {
    return runInstalledClaude(arguments, environment, options);
  };
  return registrar;
}

std::string ClaudeCodeRegistrar::configURLFor(const std::string& home,
                                              const std::optional<std::string>& profile) {
  // An empty profile counts as none. The home "/home/a/" gives "/home/a/.claude.json", while a
  // root of "/" keeps its slash and gives "//.claude.json", which Linux resolves to the same file
  // as "/.claude.json".
  std::string folder = profile && !profile->empty() ? *profile : home;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/.claude.json";
}

const std::vector<std::string>& ClaudeCodeRegistrar::removeArguments() {
  static const std::vector<std::string> arguments{"mcp", "remove", "lumora", "--scope", "user"};
  return arguments;
}

// No value means the file exists but can't be read or understood, which callers must keep apart
// from absent: the tool isn't run on such a file. The reason goes to `unreadable`, which may be
// null.
std::optional<ClaudeCodeRegistrar::Entry> ClaudeCodeRegistrar::entry(
    const std::string& launcherPath, std::string* unreadable) const {
  const file_ops::ReadResult read = file_ops::readWhole(configURL);
  if (std::holds_alternative<file_ops::Missing>(read)) return Entry::absent;
  const std::string* bytes = std::get_if<std::string>(&read);
  if (bytes == nullptr) {
    kLog.error("Couldn't read " + configURL);
    if (unreadable != nullptr) *unreadable = "it cannot be read";
    return std::nullopt;
  }
  std::string why;
  const std::optional<Value> top = config_json::parse(*bytes, &why);
  if (!top || !top->isObject()) {
    if (unreadable != nullptr) *unreadable = top ? "not a JSON object" : why;
    return std::nullopt;
  }
  const Value* servers = top->find("mcpServers");
  // A missing or malformed server list counts as no entry, not as an unreadable file.
  if (servers == nullptr || !servers->isObject()) return Entry::absent;
  const Value* lumora = servers->find("lumora");
  if (lumora == nullptr) return Entry::absent;
  // The command alone decides, compared byte for byte, so "/a/x" and "/a//x" differ. An entry that
  // isn't an object, or has no text command, is different.
  if (lumora->isObject()) {
    const Value* command = lumora->find("command");
    if (command != nullptr && command->isString() && command->text == launcherPath) {
      return Entry::current;
    }
  }
  return Entry::different;
}

bool ClaudeCodeRegistrar::isRegistered(const std::string& launcherPath) const {
  // An unreadable file gives no value, which compares unequal, so it counts as not registered.
  return entry(launcherPath) == Entry::current;
}

void ClaudeCodeRegistrar::keepUnreadable(const std::string& why) const {
  kLog.error("Leaving " + configURL + " as it is: " + why);
}

void ClaudeCodeRegistrar::install(const std::string& launcherPath) const {
  // The tool reads its arguments as UTF-8 and would register another path.
  if (const auto problem = MCPClientConfigWriter::launcherPathProblem(launcherPath)) {
    kLog.error("Not registering with Claude Code: " + *problem);
    return;
  }
  std::string unreadable;
  // The tool is run just for an absent entry, so one that points elsewhere isn't overwritten. A
  // current entry matches no branch and needs no work. Failures are logged and not returned.
  const std::optional<Entry> found = entry(launcherPath, &unreadable);
  if (!found) {
    keepUnreadable(unreadable);
  } else if (found == Entry::absent) {
    if (runClaude(MCPClientConfigWriter::claudeCodeArguments(launcherPath)) != Run::succeeded) {
      kLog.error("Claude Code registration failed, or its CLI isn't installed");
    }
  } else if (found == Entry::different) {
    kLog.error("Claude Code already has a Lumora entry. Keeping the existing entry.");
  }
}

bool ClaudeCodeRegistrar::remove(const std::string& launcherPath) const {
  std::string unreadable;
  const std::optional<Entry> found = entry(launcherPath, &unreadable);
  if (!found) {
    keepUnreadable(unreadable);
    return false;
  }
  // True means that no entry for this launcher is left. An absent entry, or one naming another
  // command, isn't this launcher's to remove.
  if (*found != Entry::current) return true;
  switch (runClaude(removeArguments())) {
    case Run::succeeded:
      return true;
    case Run::failed:
      kLog.error("Claude Code unregistration failed");
      return false;
    case Run::missing:
      kLog.error("Claude Code's CLI couldn't be found, so its entry stays");
      return false;
  }
  // Reached just for a value that none of the cases names.
  return false;
}

// The order is the precedence: the user's own install folders, the fixed folders, then PATH.
// runInstalledClaude() takes the first match and also hands the list to the tool as its PATH.
std::vector<std::string> ClaudeCodeRegistrar::searchFolders(const Environment& environment,
                                                            const RunOptions& options) {
  const auto home = environment.find("HOME");
  const std::string homeDir =
      homeFolderFrom(home != environment.end() ? home->second.c_str() : nullptr);
  std::vector<std::string> folders{homeDir + "/.local/bin", homeDir + "/.claude/local"};
  folders.insert(folders.end(), options.fixedFolders.begin(), options.fixedFolders.end());
  if (auto path = environment.find("PATH"); path != environment.end()) {
    std::string_view list = path->second;
    while (!list.empty()) {
      // Without a colon, substr takes the rest and the loop ends. The list "/usr/bin::bin:/opt"
      // yields /usr/bin and /opt.
      const size_t colon = list.find(':');
      const std::string_view one = list.substr(0, colon);
      // An empty or relative entry would search the app's working folder.
      if (!one.empty() && one.front() == '/') folders.emplace_back(one);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return folders;
}

ClaudeCodeRegistrar::Run ClaudeCodeRegistrar::runInstalledClaude(
    const std::vector<std::string>& arguments, const Environment& environment,
    const RunOptions& options) {
  const std::string description =
      "claude" + (arguments.empty() ? "" : " " + joined(arguments, " "));
  const std::vector<std::string> folders = searchFolders(environment, options);
  std::string program;
  for (const std::string& folder : folders) {
    if (isExecutableFile(folder + "/claude")) {
      program = folder + "/claude";
      break;
    }
  }
  if (program.empty()) {
    kLog.error("Couldn't find claude on " + joined(folders, ":"));
    return Run::missing;
  }

  // The tool gets the searched folders as its PATH instead of the app's, so programs it starts by
  // name are looked up in the same places.
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) {
    if (name != "PATH") envText.push_back(name + "=" + value);
  }
  envText.push_back("PATH=" + joined(folders, ":"));
  std::vector<char*> envp;
  // The pointers are taken once envText is complete, because a later push_back could move the
  // strings. Both string lists have to stay unchanged until the spawn, and both pointer lists need
  // a closing null.
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText{"claude"};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argText) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int errorPipe[2];
  // Close-on-exec keeps both ends out of other programs the app starts. The copy that dup2 makes
  // as standard error below doesn't carry the flag, so the tool keeps that one.
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    kLog.error("Couldn't start " + description + ": " + file_ops::describe(errno));
    return Run::failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  // The tool starts with no signal blocked or ignored, whatever the app's threads do.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so `started` is described below, not errno.
  const int started =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  // The parent's write end is closed along with these. Left open, it would keep the pipe from
  // reaching its end, and drainUntil() would use up its whole grace period.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(errorPipe[1]);
  if (started != 0) {
    ::close(errorPipe[0]);
    kLog.error("Couldn't start " + description + ": " + file_ops::describe(started));
    return Run::failed;
  }

  // From here Child owns the read end, which the failed start above had to close by hand.
  Child child(pid, errorPipe[0]);
  const std::optional<int> status = child.waitUntil(Clock::now() + options.limit);
  if (!status) {
    child.terminate();
    kLog.error(description + " timed out");
    return Run::failed;
  }
  child.drainUntil(Clock::now() + kErrorOutputGrace);
  // Follows the shell's convention for the log: an exit with 3 stays 3, and a death by signal 9
  // becomes 137.
  const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  kLog.info(description + " exited " + std::to_string(code) + ": " + trimmed(child.errorOutput()));
  if (!WIFEXITED(*status)) return Run::failed;
  if (code == 0) return Run::succeeded;
  // Shells and env exit with 127 when a command isn't found, for instance a script's interpreter,
  // so this counts as a missing tool.
  return code == 127 ? Run::missing : Run::failed;
}

}  // namespace lumora::app
