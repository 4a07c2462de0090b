#include "bridge/app_launcher.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// Folders of a scratch tree: "own" stands for the bridge's folder, "a" and "b" for PATH entries.
TEST(AppLauncher, FindsTheSiblingFirstThenThePath) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::vector<std::string> programs;  // executable "lumora" files, by folder
    std::vector<std::string> others;    // a "lumora" that cannot run: a plain file or a folder
    std::string path;                   // the PATH value, folders relative to the scratch tree
    std::string found;                  // folder of the program found; empty when none is
  };
  const std::vector<Case> cases = {
      {"sibling over the PATH", {"own", "a"}, {}, "a", "own"},
      {"the PATH when no sibling", {"b"}, {}, "a:b", "b"},
      {"first PATH entry wins", {"a", "b"}, {}, "b:a", "b"},
      {"a sibling that cannot run is passed over", {"a"}, {"own"}, "a", "a"},
      {"a folder named lumora is passed over", {"b"}, {"a"}, "a:b", "b"},
      {"empty entries are skipped", {"a"}, {}, "::a:", "a"},
      {"nowhere", {}, {"own"}, "a:b", ""},
      {"no PATH at all", {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fs::temp_directory_path() /
                          ("lumora-find-app-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(root);
    for (const char* folder : {"own", "a", "b"}) fs::create_directories(root / folder);
    for (const auto& folder : c.programs) {
      std::ofstream(root / folder / "lumora") << "#!/bin/sh\n";
      fs::permissions(root / folder / "lumora", fs::perms::owner_all);
    }
    for (const auto& folder : c.others) {
      if (folder == "own") {
        std::ofstream(root / folder / "lumora") << "not a program\n";
        fs::permissions(root / folder / "lumora", fs::perms::owner_read | fs::perms::owner_write);
      } else {
        fs::create_directories(root / folder / "lumora");
      }
    }
    std::string path;
    std::size_t start = 0;
    while (start <= c.path.size()) {
      std::size_t end = c.path.find(':', start);
      if (end == std::string::npos) end = c.path.size();
      const std::string entry = c.path.substr(start, end - start);
      if (start > 0) path += ':';
      if (!entry.empty()) path += (root / entry).string();
      start = end + 1;
    }
    if (c.found.empty()) {
      EXPECT_THROW(AppLauncher::FindApp(root / "own", path), std::runtime_error);
    } else {
      EXPECT_EQ(AppLauncher::FindApp(root / "own", path), (root / c.found / "lumora").string());
    }
    fs::remove_all(root);
  }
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
