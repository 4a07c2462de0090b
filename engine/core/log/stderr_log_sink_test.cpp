/*
 * Points the standard error descriptor at a temporary file while the sink writes, restores it, and
 * compares everything captured with the expected text.
 */
#include "engine/core/log/stderr_log_sink.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumora::core {
namespace {

TEST(StderrLogSinkTest, CopiesWarningsAndErrorsAsBareMessages) {
  const auto path =
      std::filesystem::path(::testing::TempDir()) / fmt::format("stderr-sink-{}.txt", ::getpid());
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  // Sends out what stdio still holds, so that it cannot land in the captured file.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  StderrLogSink sink;
  sink.Write(std::vector<LogEntry>{{{}, LogLevel::kDebug, 1, "[a] debug"},
                                   {{}, LogLevel::kInfo, 1, "[a] info"},
                                   {{}, LogLevel::kWarning, 1, "[hue] slow"},
                                   {{}, LogLevel::kError, 2, "[ble] bad\nname"}});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::filesystem::remove(path);
  // Debug and info are absent, and the line feed inside the last message is escaped to keep one
  // line per entry.
  EXPECT_EQ(text.str(), "[hue] slow\n[ble] bad\\nname\n");
}

}  // namespace
}  // namespace lumora::core
