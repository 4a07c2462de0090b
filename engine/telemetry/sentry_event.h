// The error-report event as our Sentry envelope client builds it, and its wire forms: the event
// JSON and the envelope (a header line, then per item a header line and the payload).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/core/log/log_level.h"

namespace lumora::telemetry {

enum class SentryLevel { Debug, Info, Warning, Error, Fatal };

// "debug", "info", "warning", "error", "fatal".
std::string_view LevelName(SentryLevel level);
SentryLevel LevelOf(core::LogLevel level);

// 16 random bytes; travels as 32 lower-case hexadecimal digits. The all-zero id means "none".
struct SentryEventId {
  std::array<std::uint8_t, 16> bytes{};

  static SentryEventId New();
  // 32 hexadecimal digits, or 36 with hyphens at 8-4-4-4-12, in either case; none otherwise.
  static std::optional<SentryEventId> Parse(std::string_view text);
  std::string ToString() const;
  bool IsEmpty() const;

  friend bool operator==(const SentryEventId&, const SentryEventId&) = default;
};

struct SentryMechanism {
  std::string type = "generic";
  std::optional<bool> handled;
  // Only written when set: an unhandled failure that did not end the process says false.
  std::optional<bool> terminal;
};

struct SentryException {
  std::string type;
  std::string value;
  std::optional<SentryMechanism> mechanism;
};

struct SentryBreadcrumb {
  core::WallTime timestamp{};
  std::string type = "log";
  std::optional<std::string> category;
  std::string message;
  SentryLevel level = SentryLevel::Info;
};

using SentryContextValue = std::variant<std::string, std::int64_t>;
using SentryContext = std::map<std::string, SentryContextValue>;

struct SentryEvent {
  // "event", or "feedback" for a user's feedback (its text in contexts "feedback").
  std::string item_type = "event";
  SentryEventId event_id;
  core::WallTime timestamp{};
  SentryLevel level = SentryLevel::Error;
  std::optional<std::string> release;
  std::optional<std::string> message;
  std::vector<SentryException> exceptions;
  std::map<std::string, std::string> tags;
  std::map<std::string, SentryContext> contexts;
  std::map<std::string, std::string> extra;
  std::vector<std::string> fingerprint;
  std::vector<SentryBreadcrumb> breadcrumbs;
};

// The event payload, compact.
std::string WriteEventJson(const SentryEvent& event);

struct EnvelopeHeader {
  SentryEventId event_id;
  core::WallTime sent_at{};
  std::string dsn;
  std::string sdk_name;
  std::string sdk_version;
};

// One envelope with the event as its only item; each line ends with "\n" and the item's length
// is its payload's size in bytes.
std::string WriteEnvelope(const EnvelopeHeader& header, const SentryEvent& event);

// An event made from a caught failure: its type and message as one exception value.
SentryEvent EventFromException(std::exception_ptr error, SentryMechanism mechanism);

}  // namespace lumora::telemetry
