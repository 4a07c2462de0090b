// A check run as an ordinary user: tests run as root in CI, where every access is allowed, so a
// root test forks a child that drops to `uid` (no supplementary groups) and answers there.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace lumora::testing {

inline bool runningAsRoot() { return ::geteuid() == 0; }

// `check`'s answer in a child that dropped to `uid`; none when the child could not drop. `check`
// runs after a fork, so it must not allocate or lock.
template <class Check>
std::optional<bool> answerAsUser(uid_t uid, Check check) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace lumora::testing
