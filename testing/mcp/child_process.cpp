/*
 * Starts a program with three pipes in place of its standard streams, and keeps the parent's ends
 * for writing and for the two line readers. The exit status is collected once, by Wait or by the
 * destructor.
 */
#include "testing/mcp/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lumora::testing {

namespace {

void Pipe(int fds[2]) {
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and miss its end. The dup2 copies do not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // The pointers refer into env_strings, so they are taken after its last insertion.
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = path;
  char* argv[] = {program.data(), nullptr};

  // The child's ends are closed in the parent afterwards; otherwise reading to the end would not
  // see end of file.
  const int result = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  out_ = FdLineReader(out_fd_);
  err_ = FdLineReader(err_fd_);
  if (result != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(result));
}

ChildProcess::~ChildProcess() {
  // Once Wait has reaped the child, its pid may belong to another process, so it must not be
  // signalled.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  CloseInput();
  ::close(out_fd_);
  ::close(err_fd_);
}

void ChildProcess::Write(std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // A pipe may take part of the data, so the loop resumes at the first unwritten byte.
    const ssize_t n = ::write(in_fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Death by signal follows the shell's convention: SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

}  // namespace lumora::testing
