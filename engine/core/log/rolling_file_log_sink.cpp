/*
 * Writes batches of entries to a series of size-limited files and removes old ones. Write opens a
 * file when the first entry needs it, turns each entry into a line and gathers the lines in
 * buffer_, which goes out when full, on Flush or on Close. Each open starts the file with a header
 * and prunes the folder. An error in writing or opening leads to Pause, which closes the file and
 * makes Write drop entries until paused_until_ has passed.
 */
#include "engine/core/log/rolling_file_log_sink.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/core/log/local_time.h"

namespace lumora::core {
namespace fs = std::filesystem;
namespace {

std::string OsDescription() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return fmt::format("{} {} {}", u.sysname, u.release, u.version);
}

std::string ArchitectureName() {
#if defined(__x86_64__)
  return "X64";
#elif defined(__aarch64__)
  return "Arm64";
#elif defined(__i386__)
  return "X86";
#elif defined(__arm__)
  return "Arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "RiscV64";
#else
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string("Unknown");
#endif
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size is checked first because a string_view need not end in a null character, and the
  // comparison reads up to prefix.size() characters.
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsLogFileName(std::string_view name) {
  // 11 is the length of "Lumora-" plus ".log". Names such as "Lumora-trace-1.log" pass as well, so
  // those files are listed and pruned with the others.
  return name.size() >= 11 && name.starts_with("Lumora-") && name.ends_with(".log");
}

struct FileFacts {
  fs::path path;
  WallTime modified;
  std::int64_t size = 0;
};

bool Stat(const fs::path& path, FileFacts& facts) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  facts.path = path;
  facts.modified = WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  facts.size = static_cast<std::int64_t>(st.st_size);
  return true;
}

std::vector<FileFacts> NewestFirstFacts(const fs::path& folder) {
  std::vector<FileFacts> out;
  for (const auto& path : RollingFileLogSink::Files(folder)) {
    FileFacts facts;
    // A file that vanished since the listing has no facts and is left out. Reading each time once,
    // before the sort, also keeps the comparison consistent while other files are still being
    // written.
    if (Stat(path, facts)) out.push_back(std::move(facts));
  }
  std::sort(out.begin(), out.end(),
            [](const FileFacts& a, const FileFacts& b) { return a.modified > b.modified; });
  return out;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  // write may take just a part of the data, so the loop goes on with the rest, and a call
  // interrupted by a signal is repeated. Any other error throws, possibly after some bytes have
  // reached the file.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "log write");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

RollingFileLogSink::RollingFileLogSink(fs::path folder, LogFileLimits limits, IClock& clock)
    : folder_(std::move(folder)),
      limits_(limits),
      clock_(clock),
      base_name_(fmt::format("Lumora-{}-{}", FormatLocalCompact(clock.WallNow()), ::getpid())) {
  // The first file is opened by the first line: a run that logs nothing leaves no empty file.
  buffer_.reserve(kWriterBufferBytes);
}

RollingFileLogSink::~RollingFileLogSink() { Dispose(); }

std::vector<fs::path> RollingFileLogSink::Files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    std::error_code ec;
    if (IsLogFileName(name) && item.is_regular_file(ec)) out.push_back(item.path());
  }
  return out;
}

std::vector<fs::path> RollingFileLogSink::NewestFirst(const fs::path& folder) {
  std::vector<fs::path> out;
  for (auto& facts : NewestFirstFacts(folder)) out.push_back(std::move(facts.path));
  return out;
}

bool RollingFileLogSink::TryOpen() {
  if (clock_.Now() < paused_until_) return false;
  try {
    fs::create_directories(folder_);
    // The first file has no number and later ones are ".1.log", ".2.log" and so on. The count
    // rises before the open, so a failed attempt uses up its number too.
    const std::string name =
        opens_ == 0 ? base_name_ + ".log" : fmt::format("{}.{}.log", base_name_, opens_);
    ++opens_;
    const fs::path path = folder_ / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "log open");
    // Set before anything below can throw, so that Pause finds the descriptor and closes it.
    fd_ = fd;
    struct stat st {};
    // O_APPEND keeps what an existing file holds, so its size counts towards the limit from the
    // start.
    bytes_ = ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    Prune(path);
    const WallTime now = clock_.WallNow();
    const std::string header = fmt::format(
        "Kivo Lumora {} log, {} {}, pid {}, opened {} UTC{}", base::kEngineVersion, OsDescription(),
        ArchitectureName(), ::getpid(), FormatLocalSeconds(now), FormatUtcOffset(now));
    buffer_ += header;
    buffer_ += '\n';
    // bytes_ is the size the file will have once buffer_ is written, so text still waiting there
    // counts too; the 1 is the line break.
    bytes_ += static_cast<std::int64_t>(header.size()) + 1;
    return true;
  } catch (const std::exception&) {
    // The pause is the whole reaction: the log has nowhere else to report its own file.
    Pause();
    return false;
  }
}

void RollingFileLogSink::Prune(const fs::path& opened) {
  std::vector<FileFacts> files;
  try {
    files = NewestFirstFacts(folder_);
  } catch (const std::exception&) {
    return;  // pruning never fails an open
  }
  const std::string opened_name = opened.filename().string();
  // The dot belongs to the prefix: for "Lumora-20260101-100000-42.2.log" it is
  // "Lumora-20260101-100000-42.", which a file of process 421 does not match.
  const std::string own_prefix = opened_name.substr(0, opened_name.find('.')) + ".";
  const WallTime now = clock_.WallNow();
  const WallTime cutoff = now - limits_.max_age;
  // The opened file is counted in advance as one file of full size, so its growth is already
  // covered.
  std::int64_t total = limits_.max_file_bytes;
  std::int32_t kept = 1;
  for (const auto& file : files) {
    if (strcasecmp(file.path.c_str(), opened.c_str()) == 0) continue;
    const std::string name = file.path.filename().string();
    // Recently changed files of other stems may still be in use, so they stay even beyond the
    // limits, but they use up room for the older ones. This sink's own earlier parts get no such
    // exemption.
    if (now - file.modified < kOtherEngineWindow && !StartsWithIgnoreCase(name, own_prefix)) {
      total += file.size;
      ++kept;
      continue;
    }
    // Files come newest first, so the older ones lose out. A removed file adds nothing to total:
    // with 100 bytes allowed, 40 reserved and files of 50, 30 and 10, the 50 makes 90, the 30
    // would make 120 and goes, and the 10 still fits.
    if (file.modified < cutoff || kept >= limits_.max_files ||
        total + file.size > limits_.max_total_bytes) {
      ::unlink(file.path.c_str());  // a file that cannot go stays; the walk goes on
      continue;
    }
    total += file.size;
    ++kept;
  }
}

void RollingFileLogSink::AppendLine(const LogEntry& entry, std::string& line) {
  const auto second = std::chrono::floor<std::chrono::seconds>(entry.timestamp_utc);
  const std::int64_t second_count = second.time_since_epoch().count();
  // Entries of the same second share the formatted local time, and just the milliseconds are added
  // per entry, padded so that 7 becomes "007".
  if (second_count != cached_second_) {
    std::string full = FormatLocalMillis(second);
    cached_prefix_ = full.substr(0, full.size() - 3);  // up to and including the '.'
    cached_second_ = second_count;
  }
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp_utc - second).count();
  line = cached_prefix_;
  line += fmt::format("{:03} {} #{} ", millis, Code(entry.level), entry.thread_id);
  AppendSingleLine(line, entry.message);
}

void RollingFileLogSink::Write(std::span<const LogEntry> batch) {
  std::string line;
  try {
    for (const LogEntry& entry : batch) {
      // While paused, or when the open fails, the rest of the batch is dropped, not kept for
      // later.
      if (fd_ < 0 && !TryOpen()) return;
      AppendLine(entry, line);
      const std::int64_t size = static_cast<std::int64_t>(line.size()) + 1;
      // With a limit of 100 and 90 bytes in the file, a line of 9 plus its break still fits, while
      // one of 10 moves to a new file. The check runs once per entry, so a line longer than the
      // limit still gets written, to a fresh file.
      if (bytes_ > 0 && limits_.max_file_bytes < bytes_ + size) {
        Close(/*keep_errors=*/true);
        if (!TryOpen()) return;
      }
      if (buffer_.size() + line.size() + 1 > kWriterBufferBytes) WriteOut();
      // Such a line has just made WriteOut empty the buffer, so writing it directly keeps the
      // order of lines.
      if (line.size() + 1 > kWriterBufferBytes) {
        line += '\n';
        WriteAll(fd_, line.data(), line.size());
      } else {
        buffer_ += line;
        buffer_ += '\n';
      }
      bytes_ += size;
    }
  } catch (const std::exception&) {
    Pause();
  }
}

void RollingFileLogSink::WriteOut() {
  if (fd_ < 0 || buffer_.empty()) return;
  WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void RollingFileLogSink::Flush() {
  try {
    WriteOut();
  } catch (const std::exception&) {
    Pause();
  }
}

void RollingFileLogSink::Pause() {
  Close(/*keep_errors=*/false);
  paused_until_ = SaturatingAdd(clock_.Now(), kPauseAfterError);
}

void RollingFileLogSink::Close(bool keep_errors) {
  bytes_ = 0;
  if (fd_ < 0) {
    buffer_.clear();
    return;
  }
  // The members are reset before the write that may throw, so a later Close finds fd_ at -1 and
  // does not close the descriptor twice. The exchange also gives away the buffer's memory, hence
  // the new reserve.
  const int fd = std::exchange(fd_, -1);
  std::string pending = std::exchange(buffer_, {});
  buffer_.reserve(kWriterBufferBytes);
  try {
    WriteAll(fd, pending.data(), pending.size());
  } catch (const std::exception&) {
    ::close(fd);
    // Write asks for the error when it changes files, so that losing the end of the full file
    // leads to a pause.
    if (keep_errors) throw;
    return;  // closing after a failure: what cannot be written is lost with the file
  }
  ::close(fd);
}

void RollingFileLogSink::Dispose() { Close(/*keep_errors=*/false); }

}  // namespace lumora::core
