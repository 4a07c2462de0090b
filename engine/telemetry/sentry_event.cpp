/*
 * Turns an event into the JSON and the envelope text that are sent, and builds events from
 * exceptions. WriteEnvelope is the outer step: it calls WriteEventJson for the payload, which uses
 * the small writers for times, maps, contexts and exceptions. The id and level conversions supply
 * the text forms those writers need. The functions share no state, so an event must be complete
 * before it is written.
 */
#include "engine/telemetry/sentry_event.h"

#include <exception>
#include <typeinfo>

#include "engine/base/json/guid.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/text/hex_digits.h"
#include "engine/core/log/exception_text.h"
#include "engine/telemetry/orvex_time.h"

namespace lumora::telemetry {
namespace {

void WriteTime(json::JsonWriter& w, core::WallTime time) { w.String(FormatOrvexTime(time)); }

void WriteStringMap(json::JsonWriter& w, const std::map<std::string, std::string>& map) {
  w.BeginObject();
  for (const auto& [key, value] : map) w.Key(key).String(value);
  w.EndObject();
}

void WriteContext(json::JsonWriter& w, const SentryContext& context) {
  w.BeginObject();
  for (const auto& [key, value] : context) {
    w.Key(key);
    if (const auto* text = std::get_if<std::string>(&value)) {
      w.String(*text);
    } else {
      // A context value is taken as text or else as a 64-bit integer; std::get would throw for a
      // third kind added to the variant.
      w.Integer(std::get<std::int64_t>(value));
    }
  }
  w.EndObject();
}

void WriteException(json::JsonWriter& w, const SentryException& e) {
  w.BeginObject().Key("type").String(e.type).Key("value").String(e.value);
  if (e.mechanism) {
    w.Key("mechanism").BeginObject().Key("type").String(e.mechanism->type);
    // An unset flag is left out rather than written as false, so "not known" stays distinct from
    // "not handled". The "data" object appears only when it has its one entry.
    if (e.mechanism->handled) w.Key("handled").Bool(*e.mechanism->handled);
    if (e.mechanism->terminal) {
      w.Key("data").BeginObject().Key("terminal").Bool(*e.mechanism->terminal).EndObject();
    }
    w.EndObject();
  }
  w.EndObject();
}

// "std::runtime_error: disk: full" gives "std::runtime_error". The "::" inside a type name does
// not match, as the search wants a space after the colon. Text without a match is returned whole.
std::string TypeName(std::exception_ptr error) {
  // ExceptionText gives "type: message"; the type is what comes before the first ": ".
  const std::string text = core::ExceptionText(error);
  const std::size_t colon = text.find(": ");
  return colon == std::string::npos ? text : text.substr(0, colon);
}

// An exception_ptr gives no direct access to its object, so it is rethrown to read what(). The
// pointer must not be null, which std::rethrow_exception requires. Something thrown that is no
// std::exception has an empty message.
std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string_view LevelName(SentryLevel level) {
  switch (level) {
    case SentryLevel::Debug:
      return "debug";
    case SentryLevel::Info:
      return "info";
    case SentryLevel::Warning:
      return "warning";
    case SentryLevel::Error:
      return "error";
    case SentryLevel::Fatal:
      return "fatal";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "error";
}

SentryLevel LevelOf(core::LogLevel level) {
  switch (level) {
    case core::LogLevel::kDebug:
      return SentryLevel::Debug;
    case core::LogLevel::kWarning:
      return SentryLevel::Warning;
    case core::LogLevel::kError:
      return SentryLevel::Error;
    case core::LogLevel::kInfo:
      break;
  }
  return SentryLevel::Info;
}

SentryEventId SentryEventId::New() { return {json::Guid::NewRandom("an event id").bytes}; }

// Takes 32 hex digits, or 36 characters with hyphens at 8, 13, 18 and 23, and gives nothing for
// other input. Both forms leave exactly 32 digits, so the index 2 * i + k below ends at 31.
std::optional<SentryEventId> SentryEventId::Parse(std::string_view text) {
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      // Refuses a missing hyphen as well as one in the wrong place.
      if (hyphen != (text[i] == '-')) return std::nullopt;
      if (!hyphen) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = std::string(text);
  } else {
    return std::nullopt;
  }
  SentryEventId id;
  for (std::size_t i = 0; i < 16; ++i) {
    int byte = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = digits[2 * i + k];
      const int v = text::HexDigitValue(c);
      if (v < 0) return std::nullopt;
      // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
      byte = byte * 16 + v;
    }
    id.bytes[i] = static_cast<std::uint8_t>(byte);
  }
  return id;
}

// Gives the 32-digit form without hyphens, which Parse reads back.
std::string SentryEventId::ToString() const {
  std::string out;
  out.reserve(32);
  for (const std::uint8_t b : bytes) text::AppendLowerHex(out, b);
  return out;
}

bool SentryEventId::IsEmpty() const { return *this == SentryEventId{}; }

// Id, timestamp, platform and level are always written; the other parts are left out when unset or
// empty. The item type is not among them, because WriteEnvelope puts it in the item header.
std::string WriteEventJson(const SentryEvent& event) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("event_id").String(event.event_id.ToString());
  w.Key("timestamp");
  WriteTime(w, event.timestamp);
  w.Key("platform").String("native");
  w.Key("level").String(LevelName(event.level));
  if (event.release) w.Key("release").String(*event.release);
  if (event.message) {
    w.Key("message").BeginObject().Key("formatted").String(*event.message).EndObject();
  }
  if (!event.exceptions.empty()) {
    w.Key("exception").BeginObject().Key("values").BeginArray();
    for (const SentryException& e : event.exceptions) WriteException(w, e);
    w.EndArray().EndObject();
  }
  if (!event.tags.empty()) {
    w.Key("tags");
    WriteStringMap(w, event.tags);
  }
  if (!event.contexts.empty()) {
    w.Key("contexts").BeginObject();
    for (const auto& [name, context] : event.contexts) {
      w.Key(name);
      WriteContext(w, context);
    }
    w.EndObject();
  }
  if (!event.extra.empty()) {
    w.Key("extra");
    WriteStringMap(w, event.extra);
  }
  if (!event.fingerprint.empty()) {
    w.Key("fingerprint").BeginArray();
    for (const std::string& part : event.fingerprint) w.String(part);
    w.EndArray();
  }
  if (!event.breadcrumbs.empty()) {
    w.Key("breadcrumbs").BeginObject().Key("values").BeginArray();
    for (const SentryBreadcrumb& b : event.breadcrumbs) {
      w.BeginObject().Key("timestamp");
      WriteTime(w, b.timestamp);
      w.Key("type").String(b.type);
      if (b.category) w.Key("category").String(*b.category);
      w.Key("message").String(b.message).Key("level").String(LevelName(b.level));
      w.EndObject();
    }
    w.EndArray().EndObject();
  }
  w.EndObject();
  return w.Take();
}

// The result is three lines: envelope header, item header and payload, each ended by a newline.
// The reader finds the parts by these line ends and the length, so the order is fixed.
std::string WriteEnvelope(const EnvelopeHeader& header, const SentryEvent& event) {
  json::JsonWriter head;
  head.BeginObject()
      .Key("event_id")
      .String(header.event_id.ToString())
      .Key("sent_at")
      .String(FormatOrvexTime(header.sent_at))
      .Key("dsn")
      .String(header.dsn)
      .Key("sdk")
      .BeginObject()
      .Key("name")
      .String(header.sdk_name)
      .Key("version")
      .String(header.sdk_version)
      .EndObject()
      .EndObject();
  // Built before the item header, which needs its size. The length counts the payload's bytes
  // without the newline after it: 120 bytes of JSON give 120, though 121 are appended.
  const std::string payload = WriteEventJson(event);
  json::JsonWriter item;
  item.BeginObject()
      .Key("type")
      .String(event.item_type)
      .Key("length")
      .Integer(payload.size())
      .EndObject();
  std::string out = head.Take();
  out += '\n';
  out += item.Take();
  out += '\n';
  out += payload;
  out += '\n';
  return out;
}

// Makes one exception entry and leaves id, time and release for SentryClient::Prepare to fill in.
// The level is a starting value that a scope can override.
SentryEvent EventFromException(std::exception_ptr error, SentryMechanism mechanism) {
  SentryEvent event;
  event.level = SentryLevel::Error;
  event.exceptions.push_back(SentryException{
      .type = TypeName(error), .value = MessageOf(error), .mechanism = std::move(mechanism)});
  return event;
}

}  // namespace lumora::telemetry
