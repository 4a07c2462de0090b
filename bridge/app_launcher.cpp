#include "bridge/app_launcher.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/base/fd/unique_fd.h"

namespace lumora::bridge {

namespace {

// Marks every descriptor from 3 up close-on-exec; async-signal-safe.
void CloseOnExecFrom3(long max_fd) {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (long fd = 3; fd < max_fd; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

void ReportAndExit(int pipe_fd, int error) {
  [[maybe_unused]] const auto ignored = ::write(pipe_fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

void SpawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
  // Everything the children need is made before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const long max_fd = std::min(::sysconf(_SC_OPEN_MAX), 65536L);

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  base::UniqueFd error_read(error_pipe[0]);
  base::UniqueFd error_write(error_pipe[1]);
  base::UniqueFd dev_null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (dev_null.get() < 0) throw std::system_error(errno, std::generic_category(), "/dev/null");

  const pid_t child = ::fork();
  if (child == 0) {
    // The middle process only detaches the app from the bridge's session and exits, so that the
    // app is nobody's child here and never waits to be reaped.
    ::setsid();
    const pid_t app = ::fork();
    if (app < 0) ReportAndExit(error_write.get(), errno);
    if (app > 0) ::_exit(0);
    // The app must not hold the agent's pipes open: the agent waits for their end.
    ::dup2(dev_null.get(), STDIN_FILENO);
    ::dup2(dev_null.get(), STDOUT_FILENO);
    ::dup2(dev_null.get(), STDERR_FILENO);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseOnExecFrom3(max_fd);
    ::execv(path.c_str(), argv.data());
    ReportAndExit(error_write.get(), errno);
  }
  const int fork_error = errno;
  // Only the children may hold the write end now, or the read below would never end.
  error_write.reset();
  dev_null.reset();
  if (child < 0) throw std::system_error(fork_error, std::generic_category(), "fork");
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes unread when the program started: exec closed it.
  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(error_read.get(), &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    throw std::system_error(child_error, std::generic_category(), path);
  }
}

AppLauncher::AppLauncher(std::optional<std::string> app_path, const Log& log, Clock clock,
                         std::chrono::milliseconds min_interval)
    : app_path_(std::move(app_path)),
      log_(log),
      clock_(std::move(clock)),
      min_interval_(min_interval) {}

std::string AppLauncher::FindApp(const std::filesystem::path& own_folder,
                                 std::string_view search_path) {
  const auto runnable = [](const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::is_regular_file(candidate, error) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  // The sibling first: an installed bridge and its app, or a build tree's, belong together.
  if (const auto sibling = own_folder / "lumora"; runnable(sibling)) return sibling.string();
  for (std::size_t start = 0; start <= search_path.size();) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    const std::string_view folder = search_path.substr(start, end - start);
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(folder) / "lumora";
      if (runnable(candidate)) return candidate.string();
    }
    start = end + 1;
  }
  throw std::runtime_error(
      fmt::format("no lumora program in {} nor on the PATH", own_folder.string()));
}

std::string AppLauncher::DefaultAppPath() {
  // /proc/self/exe names the program itself, not the link it was started through.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const char* path = std::getenv("PATH");
  return FindApp(self.parent_path(), path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

void AppLauncher::TryLaunch() {
  const std::int64_t now = clock_();
  std::int64_t last = last_attempt_.load();
  do {
    if (last != kNever && now - last < min_interval_.count()) return;
    // Stored before the attempt, so that a failed attempt also holds the next one off.
  } while (!last_attempt_.compare_exchange_weak(last, now));
  try {
    const std::string path = app_path_ ? *app_path_ : DefaultAppPath();
    SpawnDetached(path, {std::string(kOnDemandArgument)});
    log_.Line(fmt::format("Requested Lumora launch via {} {}", path, kOnDemandArgument));
  } catch (const std::exception& e) {
    log_.Line(fmt::format("Failed to launch Lumora (ignored): {}", e.what()));
  }
}

}  // namespace lumora::bridge
