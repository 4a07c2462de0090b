#include "engine/core/log/log_reader.h"

#include <locale.h>
#include <strings.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/text/utf8.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/rolling_file_log_sink.h"

namespace lumora::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kHeaderStart = "Kivo Lumora ";
constexpr std::string_view kOpened = ", opened ";
constexpr std::string_view kTimePattern = "0000-00-00 00:00:00.000";

// The code point at s[i] and its length; broken UTF-8 reads as U+FFFD.
std::size_t NextCodePoint(std::string_view s, std::size_t i, char32_t& cp) {
  const text::Utf8Sequence sequence = text::DecodeUtf8(s.substr(i));
  cp = sequence.code_point;
  return sequence.length;
}

locale_t UnicodeLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

char32_t Upper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  const locale_t loc = UnicodeLocale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

std::u32string FoldUpper(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    i += NextCodePoint(s, i, cp);
    out.push_back(Upper(cp));
  }
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Splits at "\r\n", "\r" or "\n", as a text reader does.
template <class F>
void ForEachLine(std::string_view content, F&& f) {
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      f(content.substr(start));
      return;
    }
    f(content.substr(start, end - start));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::system_error(errno ? errno : ENOENT, std::generic_category(),
                            "cannot open " + path.string());
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad())
    throw std::system_error(EIO, std::generic_category(), "cannot read " + path.string());
  std::string text = std::move(buffer).str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

bool IsTraceFile(std::string_view name) {
  constexpr std::string_view kTrace = "lumora-trace-";
  return name.size() >= kTrace.size() &&
         strncasecmp(name.data(), kTrace.data(), kTrace.size()) == 0;
}

}  // namespace

bool ContainsIgnoringCase(std::string_view text, std::string_view filter) {
  if (filter.empty()) return true;
  if (IsAscii(filter) && IsAscii(text)) {
    const auto it =
        std::search(text.begin(), text.end(), filter.begin(), filter.end(), [](char a, char b) {
          return Upper(static_cast<unsigned char>(a)) == Upper(static_cast<unsigned char>(b));
        });
    return it != text.end();
  }
  const std::u32string t = FoldUpper(text);
  const std::u32string f = FoldUpper(filter);
  return t.find(f) != std::u32string::npos;
}

bool LogReader::IsTimestamp(std::string_view chars) {
  if (chars.size() != 19 && chars.size() != 23) return false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char p = kTimePattern[i];
    const char c = chars[i];
    if (p == '0' ? (c < '0' || c > '9') : c != p) return false;
  }
  return true;
}

bool LogReader::TryParseStart(std::string_view line, EntryStart& start) {
  if (line.starts_with(kHeaderStart)) {
    const std::size_t at = line.rfind(kOpened);
    if (at == std::string_view::npos || line.size() - at < 28) return false;
    const std::string_view time = line.substr(at + kOpened.size(), 19);
    if (!IsTimestamp(time)) return false;
    start = EntryStart{std::string(time), LogLevel::kInfo, 0, 0};
    return true;
  }
  if (line.size() < 30 || !IsTimestamp(line.substr(0, 23)) || line[23] != ' ') return false;
  const std::string_view code = line.substr(24, 3);
  LogLevel level;
  if (code == "DBG") {
    level = LogLevel::kDebug;
  } else if (code == "INF") {
    level = LogLevel::kInfo;
  } else if (code == "WRN") {
    level = LogLevel::kWarning;
  } else if (code == "ERR") {
    level = LogLevel::kError;
  } else {
    return false;
  }
  if (line[27] != ' ' || line[28] != '#') return false;
  const std::size_t blank = line.find(' ', 29);
  const std::size_t id_end = blank == std::string_view::npos ? line.size() : blank;
  std::int32_t thread_id = 0;
  const char* first = line.data() + 29;
  const char* last = line.data() + id_end;
  const auto [ptr, ec] = std::from_chars(first, last, thread_id);
  if (ec != std::errc() || ptr != last || first == last || thread_id <= 0) return false;
  start.time = std::string(line.substr(0, 23));
  start.level = level;
  start.thread_id = thread_id;
  start.text_start =
      static_cast<std::int32_t>(blank == std::string_view::npos ? line.size() : blank + 1);
  return true;
}

void LogReader::Parse(std::string_view content, std::string_view filter, LogLevel minimum_level,
                      const EntryHandler& handler) {
  bool pending = false;
  std::string text;
  EntryStart start;
  const auto yield = [&] {
    if (!pending) return;
    pending = false;
    if (start.level >= minimum_level && ContainsIgnoringCase(text, filter)) {
      handler(std::move(text), start);
    }
    text.clear();
  };
  ForEachLine(content, [&](std::string_view line) {
    EntryStart next;
    if (TryParseStart(line, next)) {
      yield();
      start = std::move(next);
      text.assign(line);
      pending = true;
    } else if (pending) {
      text += '\n';
      text += line;
    }
  });
  yield();
}

std::pair<std::string, int> LogReader::StartOrder(std::string_view file_name) {
  std::string_view stem = file_name;
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = stem.substr(0, dot);
  }
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos) {
    const std::string_view digits = stem.substr(dot + 1);
    int part = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), part);
    if (!digits.empty() && ec == std::errc() && ptr == digits.data() + digits.size() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return {std::string(stem.substr(0, dot)), part};
    }
  }
  return {std::string(stem), 0};
}

LogRecord LogReader::CreateRecord(std::string_view file_name, std::string text,
                                  const EntryStart& start) {
  LogRecord record;
  record.time = start.time;
  record.level = start.level;
  record.thread_id = start.thread_id;
  record.file = std::string(file_name);
  if (start.thread_id == 0) {
    record.category = "log";
    record.message = text;
    record.text = std::move(text);
    return record;
  }
  std::size_t message_start =
      std::min<std::size_t>(static_cast<std::size_t>(start.text_start), text.size());
  if (message_start < text.size() && text[message_start] == '[') {
    std::size_t i = message_start + 1;
    std::size_t close = std::string::npos;
    for (int seen = 0; seen < 65 && i < text.size(); ++seen) {
      const char c = text[i];
      if (c == ']') {
        close = i;
        break;
      }
      if (c == '\n' || c == '\r') break;
      char32_t cp;
      i += NextCodePoint(text, i, cp);
    }
    if (close != std::string::npos) {
      const std::string_view inside =
          std::string_view(text).substr(message_start + 1, close - message_start - 1);
      const std::size_t slash = inside.find('/');
      record.category = std::string(inside.substr(0, slash));
      if (slash != std::string_view::npos)
        record.subcategory = std::string(inside.substr(slash + 1));
      message_start = close + 1;
      if (message_start < text.size() && text[message_start] == ' ') ++message_start;
    }
  }
  record.message = text.substr(message_start);
  record.text = std::move(text);
  return record;
}

LogQueryResult LogReader::Query(std::string_view filter, LogLevel minimum_level) {
  const auto folder = AppLog::Folder();
  if (!folder) return {};
  AppLog::Flush(std::chrono::milliseconds(250));
  return Query(*folder, filter, minimum_level);
}

LogQueryResult LogReader::Query(const fs::path& folder, std::string_view filter,
                                LogLevel minimum_level) {
  struct Kept {
    std::string file;
    std::string text;
    EntryStart start;
  };
  try {
    std::vector<std::pair<std::pair<std::string, int>, fs::path>> files;
    for (auto& path : RollingFileLogSink::Files(folder)) {
      const std::string name = path.filename().string();
      if (IsTraceFile(name)) continue;
      files.emplace_back(StartOrder(name), std::move(path));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::deque<Kept> kept;
    std::int64_t total = 0;
    for (const auto& [order, path] : files) {
      const std::string name = path.filename().string();
      const std::string content = ReadWholeFile(path);
      Parse(content, filter, minimum_level, [&](std::string&& text, const EntryStart& start) {
        ++total;
        if (kept.size() == kMaxEntries) kept.pop_front();
        kept.push_back(Kept{name, std::move(text), start});
      });
    }
    LogQueryResult result;
    result.total = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    result.entries.reserve(kept.size());
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      result.entries.push_back(CreateRecord(it->file, std::move(it->text), it->start));
    }
    return result;
  } catch (const std::system_error&) {
    // filesystem_error is a system_error too: a missing folder or a vanished file
    return {};
  }
}

}  // namespace lumora::core
