/*
 * Turns on the WebSocket server in OBS's settings files, and finds, opens and restarts OBS through
 * the functions and folders of a Platform. A settings change goes from ReadText through
 * WithServerOn to ReplaceKeepingMode, one file at a time. Launches are built by LinuxHost::Start
 * and run by TryStart. The restart is a coroutine in scope_ that has to learn the program's path
 * and open a pidfd before it signals, because both depend on the process still being there.
 */
#include "engine/scenes/links/obs_control.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/fd/unique_fd.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"
#include "engine/scenes/links/obs_config.h"
#include "engine/telemetry/sentry_integration.h"

namespace lumora::scenes::links {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kCategory = "scene-links";
constexpr auto kRestartWait = std::chrono::seconds(180);

std::string GeneratePassword() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  while (password.size() < 16) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no random bytes");
    // 248 is the largest multiple of 62 below 256: no letter is likelier than another.
    if (byte < 248) password += kAlphabet[byte % kAlphabet.size()];
  }
  return password;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("{} cannot be read", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes beside the file with the file's own mode (it holds a password), then moves it over.
void ReplaceKeepingMode(const fs::path& path, const std::string& text) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(std::strerror(errno));
  // The sibling lies in the same folder because rename works only within one file system. There it
  // swaps the file in one step, so a reader sees the old text or the new.
  const auto sibling = path.string() + ".lumora";
  // A new sibling starts as 0600, so that others can't read the password before the mode is set.
  // The fchmod is still needed: open applies the umask, and a leftover sibling keeps its old mode.
  const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(fmt::format("{}: {}", sibling, std::strerror(errno)));
  bool ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that after a crash the name does not stand for text that never
  // reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close may overwrite errno, so the cause of a failed write is kept first. Below, ok still being
  // true means that the rename failed and errno is its own.
  const int saved = errno;
  ::close(fd);
  if (!ok || ::rename(sibling.c_str(), path.c_str()) != 0)
    throw std::runtime_error(
        fmt::format("{}: {}", path.string(), std::strerror(ok ? errno : saved)));
}

bool SpawnDetached(const StartInfo& info) {
  // argv points into args, which must stay unchanged until exec. Both are built before the fork,
  // because in a process with threads the child may only make async-signal-safe calls, and
  // allocating is not one.
  std::vector<std::string> args{info.program};
  args.insert(args.end(), info.arguments.begin(), info.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  // Both ends close on exec, which turns the pipe into the result: a successful exec closes the
  // last write end and the read below gets 0 bytes, while a failed one sends its errno first.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    // The middle child exits at once, so the program is adopted by another process and the engine
    // has no zombie to collect later.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execvp(argv[0], argv.data());
      const int error = errno;
      (void)!::write(pipe_fds[1], &error, sizeof(error));
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int error = 0;
  const auto n = ::read(pipe_fds[0], &error, sizeof(error));
  ::close(pipe_fds[0]);
  if (n > 0) errno = error;
  // True means that exec worked, not that the program stays up. With a missing program the read
  // yields ENOENT, which errno passes on to TryStart's warning.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n <= 0;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const auto candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace

LinuxHost LinuxHost::Detect() {
  std::error_code ec;
  return LinuxHost{fs::exists("/.flatpak-info", ec)};
}

StartInfo LinuxHost::Start(std::string program, std::vector<std::string> arguments) const {
  if (!sandboxed) return {std::move(program), std::move(arguments)};
  std::vector<std::string> wrapped{"--host", std::move(program)};
  wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
  return {"flatpak-spawn", std::move(wrapped)};
}

std::optional<std::string> WithServerOn(const std::string& text) {
  const auto root = json::Parse(text);
  if (!root.is_object()) return std::nullopt;
  const auto& object = root.as_object();
  // Only a real true counts as on: a missing key, or text such as "true", still gets the server
  // turned on.
  if (const auto* on = object.if_contains("server_enabled"); on && on->is_bool() && on->as_bool())
    return std::nullopt;
  std::string password;
  if (const auto* p = object.if_contains("server_password"); p && p->is_string())
    password = std::string(p->as_string());
  if (password.empty()) password = GeneratePassword();
  json::JsonWriter writer(json::JsonWriter::Options{true});
  writer.BeginObject();
  for (const auto& member : object) {
    const auto key = std::string_view(member.key());
    // The three settings are left out here and written once at the end, so that no key appears
    // twice. The other members keep their order.
    if (key == "server_enabled" || key == "auth_required" || key == "server_password") continue;
    writer.Key(key).Value(member.value());
  }
  writer.Key("server_enabled").Bool(true).Key("auth_required").Bool(true);
  writer.Key("server_password").String(password);
  writer.EndObject();
  return writer.Take();
}

ObsControl::Platform ObsControl::System() {
  Platform p;
  p.folders = ObsDirectories();
  p.host = LinuxHost::Detect();
  p.start = SpawnDetached;
  p.find_program = FindOnPath;
  p.signal = [](int pid, int signal) { return ::kill(pid, signal) == 0; };
  return p;
}

ObsControl::ObsControl(Platform platform, core::Executor executor, core::IClock& clock)
    : platform_(std::move(platform)), clock_(clock), scope_(std::move(executor)) {}

core::Task<void> ObsControl::DisposeAsync() { co_await scope_.DisposeAsync(); }

std::vector<std::string> ObsControl::ConfigsWithServerOff() {
  std::vector<std::string> paths;
  for (const auto& folder : platform_.folders) {
    const auto path = folder / "plugin_config/obs-websocket/config.json";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    try {
      if (ParseObsJson(ReadText(path)).ServerEnabled != true) paths.push_back(path.string());
    } catch (const std::exception& e) {
      core::AppLog::Warning(kCategory,
                            fmt::format("can't read OBS's WebSocket settings: {}", e.what()));
    }
  }
  return paths;
}

std::vector<std::string> ObsControl::TurnOnServer(const std::vector<std::string>& paths) {
  std::vector<std::string> changed;
  for (const auto& path : paths) {
    try {
      const auto text = WithServerOn(ReadText(path));
      if (!text) continue;
      ReplaceKeepingMode(path, *text);
      changed.push_back(path);
      core::AppLog::Info(kCategory, fmt::format("turned on OBS's WebSocket server in {}", path));
    } catch (const std::exception& e) {
      core::AppLog::Warning(kCategory,
                            fmt::format("can't turn on OBS's WebSocket server: {}", e.what()));
      // The sibling may hold the password, so it must not stay behind. The ec overload keeps a
      // failed removal from throwing out of the loop.
      std::error_code ec;
      fs::remove(path + ".lumora", ec);
    }
  }
  return changed;
}

std::vector<int> ObsControl::ObsProcesses() const {
  std::vector<int> pids;
  std::error_code ec;
  for (fs::directory_iterator it(platform_.proc, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    // A process may vanish between any two steps; its stat or its comm then fails and it is
    // skipped.
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::ifstream comm(it->path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == "obs") pids.push_back(std::stoi(name));
  }
  return pids;
}

bool ObsControl::IsObsRunning() { return !ObsProcesses().empty(); }

bool ObsControl::TryStart(const StartInfo& info) {
  if (platform_.start && platform_.start(info)) return true;
  core::AppLog::Warning(
      kCategory, fmt::format("can't open OBS with {}: {}", info.program, std::strerror(errno)));
  return false;
}

bool ObsControl::OpenObs() {
  const auto obs = platform_.find_program ? platform_.find_program("obs") : std::nullopt;
  if (obs) return TryStart(platform_.host.Start(*obs, {}));
  return TryStart(platform_.host.Start("flatpak", {"run", "com.obsproject.Studio"}));
}

// Returns without waiting for the restart. The work captures this, so DisposeAsync must be awaited
// before the object goes away.
void ObsControl::StartRestart() {
  // Failures the restart does not expect reach the error reports, not only the log.
  scope_.Start(telemetry::Guarded::RunAsync("restart OBS", [this] { return RestartAsync(); }),
               "restart OBS");
}

core::Task<void> ObsControl::RestartAsync() {
  try {
    const auto pids = ObsProcesses();
    if (pids.empty()) co_return;
    const int pid = pids.front();
    std::error_code ec;
    // Read before the signal, since the link goes away with the process. Without it there would be
    // nothing to start again, so OBS is left alone.
    const auto exe = fs::read_symlink(platform_.proc / std::to_string(pid) / "exe", ec);
    if (ec || exe.empty()) co_return;
    // Opened before the signal too: a pidfd stays bound to this one process, whereas the number
    // could be given to another once it ends.
    base::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!platform_.signal || !platform_.signal(pid, SIGINT)) {
      core::AppLog::Warning(kCategory, "can't ask OBS to quit, so it wasn't restarted");
      co_return;
    }
    bool ended = false;
    if (pidfd.get() >= 0) {
      const auto executor = co_await boost::asio::this_coro::executor;
      // The descriptor takes over the pidfd, hence release(). It is shared because a posted cancel
      // may still run after the wait is over.
      auto process =
          std::make_shared<boost::asio::posix::stream_descriptor>(executor, pidfd.release());
      auto limit = core::CancellationSource::Linked({scope_.Token()});
      limit.CancelAfter(clock_, kRestartWait);
      // The cancel is posted so that the descriptor is touched on its own executor, not wherever
      // the token was cancelled.
      auto registration = limit.Token().Register([process, executor] {
        boost::asio::post(executor, [process] {
          boost::system::error_code ignored;
          process->cancel(ignored);
        });
      });
      const auto waited =
          co_await process->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                       boost::asio::as_tuple(boost::asio::use_awaitable));
      // A pidfd becomes readable when its process ends. An end that coincides with the timeout or
      // with disposal counts as not ended.
      ended = !std::get<0>(waited) && !limit.IsCancellationRequested();
      registration.Reset();
      boost::system::error_code ignored;
      process->close(ignored);
    }
    if (!ended) {
      if (!scope_.Token().IsCancellationRequested())
        core::AppLog::Info(kCategory, "OBS didn't quit, so it wasn't restarted");
      co_return;
    }
    // A path under /app/ belongs to a Flatpak's own file tree, so "/app/bin/obs" is started by its
    // app id, while "/usr/bin/obs" is started by path.
    const auto info = exe.string().starts_with("/app/")
                          ? platform_.host.Start("flatpak", {"run", "com.obsproject.Studio"})
                          : platform_.host.Start(exe.string(), {});
    if (TryStart(info)) core::AppLog::Info(kCategory, "restarted OBS");
  } catch (const std::system_error& e) {
    // The platform's own failures (processes, files, permissions) are expected: logged only.
    core::AppLog::Warning(kCategory, fmt::format("can't restart OBS: {}", e.what()));
  } catch (const boost::system::system_error& e) {
    // boost::system::system_error does not derive from std::system_error, so it needs a handler of
    // its own.
    core::AppLog::Warning(kCategory, fmt::format("can't restart OBS: {}", e.what()));
  }
}

}  // namespace lumora::scenes::links
