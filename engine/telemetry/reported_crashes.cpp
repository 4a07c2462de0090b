#include "engine/telemetry/reported_crashes.h"

#include <charconv>
#include <limits>
#include <optional>

namespace lumora::telemetry {
namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

template <class T>
std::optional<T> ParseInteger(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The seconds a WallTime can hold, so that every kept entry converts back without overflow.
bool Representable(std::int64_t seconds) {
  using Rep = core::WallTime::duration;
  constexpr std::int64_t kMax =
      std::chrono::duration_cast<std::chrono::seconds>(Rep::max()).count();
  constexpr std::int64_t kMin =
      std::chrono::duration_cast<std::chrono::seconds>(Rep::min()).count();
  return seconds >= kMin && seconds <= kMax;
}

std::int64_t SecondsOf(core::WallTime time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

std::vector<ReportedCrash> ReportedCrashes::Kept(std::string_view text, core::WallTime now) {
  std::vector<ReportedCrash> out;
  const std::int64_t now_seconds = SecondsOf(now);
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    const std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos) {
      continue;  // exactly two parts
    }
    const auto pid = ParseInteger<std::int32_t>(line.substr(0, space));
    const auto seconds = ParseInteger<std::int64_t>(line.substr(space + 1));
    if (!pid || !seconds || !Representable(*seconds)) continue;
    if (now_seconds - *seconds >= kKeepSeconds) continue;
    out.push_back({*pid, *seconds});
  }
  return out;
}

std::string ReportedCrashes::WithReportedCrash(std::string_view text, std::int32_t pid,
                                               core::WallTime now) {
  std::vector<ReportedCrash> entries = Kept(text, now);
  entries.push_back({pid, SecondsOf(now)});
  std::string out;
  for (const ReportedCrash& entry : entries) {
    out += std::to_string(entry.pid);
    out += ' ';
    out += std::to_string(entry.seconds);
    out += '\n';
  }
  return out;
}

bool ReportedCrashes::IsReported(const std::vector<ReportedCrash>& entries, std::int32_t pid,
                                 std::int64_t begin, std::int64_t end) {
  const std::int64_t from = SaturatingAdd(begin, -kSlackSeconds);
  const std::int64_t to = SaturatingAdd(end, kSlackSeconds);
  for (const ReportedCrash& entry : entries) {
    if (entry.pid == pid && entry.seconds >= from && entry.seconds <= to) return true;
  }
  return false;
}

}  // namespace lumora::telemetry
