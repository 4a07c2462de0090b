#include "bridge/app_launcher.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lumora::bridge {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(AppLauncher, AttemptsAtMostOnceInTenSecondsFailedOnesIncluded) {
  std::int64_t now = 0;  // a clock that reads 0 must not look like "never tried"
  std::vector<std::string> lines;
  const Log log([&](std::string_view line) { lines.emplace_back(line); });
  AppLauncher launcher("/nonexistent/lumora", log, [&] { return now; });

  const std::vector<std::pair<std::int64_t, bool>> calls = {
      {0, true}, {1, false}, {9999, false}, {10000, true}, {10001, false}, {25000, true}};
  std::size_t attempts = 0;
  for (const auto& [at, attempt] : calls) {
    now = at;
    launcher.TryLaunch();
    if (attempt) ++attempts;
    ASSERT_EQ(lines.size(), attempts) << "call at " << at << " ms";
  }
  EXPECT_THAT(lines[0], StartsWith("Failed to launch Lumora (ignored): "));
  EXPECT_THAT(lines[0], HasSubstr("No such file or directory"));
}

TEST(SpawnDetached, StartedProgramHoldsNoneOfTheBridgesDescriptors) {
  // A pipe whose write end is inheritable: if the program kept it, the read end would not end.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  SpawnDetached("/bin/sleep", {"1"});
  ::close(fds[1]);
  pollfd entry{fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 500), 1);
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0) << "the pipe ended: no copy of its write end is left";
  ::close(fds[0]);
}

TEST(SpawnDetached, ReportsAProgramThatCannotStart) {
  EXPECT_THROW(SpawnDetached("/nonexistent/lumora", {"--on-demand"}), std::system_error);
  EXPECT_THROW(SpawnDetached("/etc/hostname", {}), std::system_error);  // not executable
}

}  // namespace
}  // namespace lumora::bridge
