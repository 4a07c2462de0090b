// Reads the rolling log files back into structured entries for the app's log viewer: entries
// start with a time-stamped line (or a file header) and run on over continuation lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log/log_level.h"

namespace lumora::core {

struct LogRecord {
  std::string time;
  LogLevel level = LogLevel::kInfo;
  std::int32_t thread_id = 0;
  std::string category;
  std::string subcategory;
  std::string message;
  std::string text;  // the whole entry as written, continuation lines included
  std::string file;  // the file's name without folder

  friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

struct LogQueryResult {
  std::vector<LogRecord> entries;  // newest first, at most kMaxEntries
  std::int32_t total = 0;          // matches in all files, also those not returned
};

class LogReader {
 public:
  static constexpr std::size_t kMaxEntries = 5000;

  struct EntryStart {
    std::string time;
    LogLevel level = LogLevel::kInfo;
    std::int32_t thread_id = 0;  // 0 for a file header
    std::int32_t text_start = 0;
  };
  using EntryHandler = std::function<void(std::string&& text, const EntryStart& start)>;

  // The log's own folder, after flushing recent lines for up to 250 ms; empty before Start.
  static LogQueryResult Query(std::string_view filter, LogLevel minimum_level);
  // Entries of at least `minimum_level` whose text holds `filter` (ignoring case), from the
  // folder's log files other than trace files. A missing folder or file gives an empty result.
  static LogQueryResult Query(const std::filesystem::path& folder, std::string_view filter,
                              LogLevel minimum_level);

  // Calls `handler` for each matching entry of one file's text, in file order.
  static void Parse(std::string_view content, std::string_view filter, LogLevel minimum_level,
                    const EntryHandler& handler);
  static bool TryParseStart(std::string_view line, EntryStart& start);
  // Matches "0000-00-00 00:00:00" (19 characters) or "0000-00-00 00:00:00.000" (23), any digit
  // standing for "0".
  static bool IsTimestamp(std::string_view chars);
  // The file name's stem without a trailing part number, and that number (0 for none).
  static std::pair<std::string, int> StartOrder(std::string_view file_name);
  static LogRecord CreateRecord(std::string_view file_name, std::string text,
                                const EntryStart& start);
};

// True when `text` contains `filter`, comparing characters by their simple upper-case forms.
bool ContainsIgnoringCase(std::string_view text, std::string_view filter);

}  // namespace lumora::core
