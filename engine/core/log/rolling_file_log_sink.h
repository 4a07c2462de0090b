// The log sink that writes the rolling "Lumora-*.log" files of the log folder: one file per
// engine run that logs anything, continued in ".1", ".2" ... parts when full, the folder pruned on
// every open, and a 30-second pause after any file error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/version/engine_version.h"
#include "engine/core/log/log_file_limits.h"
#include "engine/core/log/log_sink.h"

namespace lumora::core {

class RollingFileLogSink final : public ILogSink {
 public:
  static constexpr std::size_t kWriterBufferBytes = 16 * 1024;
  static constexpr auto kPauseAfterError = std::chrono::seconds(30);
  static constexpr auto kOtherEngineWindow = std::chrono::minutes(10);

  // Names the files after the local time now and the process id; the first file is opened, with
  // its header, when the first line is written.
  RollingFileLogSink(std::filesystem::path folder, LogFileLimits limits, IClock& clock);
  ~RollingFileLogSink() override;
  RollingFileLogSink(const RollingFileLogSink&) = delete;
  RollingFileLogSink& operator=(const RollingFileLogSink&) = delete;

  void Write(std::span<const LogEntry> batch) override;
  void Flush() override;
  void Dispose();

  // "Lumora-yyyyMMdd-HHmmss-<pid>"
  const std::string& BaseName() const { return base_name_; }

  // The folder's files (not its subfolders) named "Lumora-*.log".
  static std::vector<std::filesystem::path> Files(const std::filesystem::path& folder);
  // The same files by last write time, newest first.
  static std::vector<std::filesystem::path> NewestFirst(const std::filesystem::path& folder);

 private:
  bool TryOpen();
  void Prune(const std::filesystem::path& opened);
  void AppendLine(const LogEntry& entry, std::string& line);
  void WriteOut();
  void Pause();
  void Close(bool keep_errors);

  std::filesystem::path folder_;
  LogFileLimits limits_;
  IClock& clock_;
  std::string base_name_;
  int fd_ = -1;
  std::string buffer_;
  std::int64_t bytes_ = 0;
  int opens_ = 0;
  TimePoint paused_until_ = TimePoint::min();
  std::int64_t cached_second_ = INT64_MIN;
  std::string cached_prefix_;
};

}  // namespace lumora::core
