/*
 * Converts the settings between their JSON text and a sorted map. Reading decodes the bytes, then
 * parses the whole text strictly; only when that throws does Mender scan the same decoded text
 * from its start and collect members until one cannot be read. The strict pass therefore decides
 * whether there is a fault, and Mender only what is kept.
 */
#include "engine/core/settings/settings_document.h"

#include <fmt/format.h>

#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/text/utf8.h"

namespace lumora::core {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string DecodeText(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text::SanitizeUtf8(text);
}

// Throws JsonError when the text is not one JSON object of strings.
SettingsMap ParseStrict(std::string_view text) {
  const boost::json::value doc = json::Parse(text);
  SettingsMap out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) {
    throw json::JsonError(
        fmt::format("the settings file holds {}, not an object", json::KindName(doc)));
  }
  for (const auto& member : doc.get_object()) {
    if (!member.value().is_string()) {
      throw json::JsonError(fmt::format("the member '{}' is {}, not a string",
                                        std::string_view(member.key()),
                                        json::KindName(member.value())));
    }
    out.insert_or_assign(std::string(member.key()), std::string(member.value().get_string()));
  }
  return out;
}

// Walks the members of a top-level object for as long as each one is a whole string member.
class Mender {
 public:
  explicit Mender(std::string_view text) : text_(text) {}

  // Each return hands over what was gathered so far. With {"a":"1","b":"2 the first round stores
  // a, and the second finds no closing quote for the value of b, so the result holds a alone.
  SettingsMap Kept() {
    SettingsMap out;
    SkipSpace();
    if (!Take('{')) return out;
    for (;;) {
      SkipSpace();
      std::optional<std::string> key = String();
      if (!key) return out;
      SkipSpace();
      if (!Take(':')) return out;
      SkipSpace();
      std::optional<std::string> value = String();
      if (!value) return out;
      // Stored before the comma is looked for, so a member cut off right after its closing quote
      // is still kept.
      out.insert_or_assign(std::move(*key), std::move(*value));
      SkipSpace();
      if (!Take(',')) return out;
    }
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Moves on only when the character matches; at the end of the text it answers false.
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A whole JSON string, decoded by the strict reader; none when it is cut off or malformed.
  std::optional<std::string> String() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    std::size_t end = at_ + 1;
    while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
    // The two-character step over an escape can land one past the end: a quote, an a and a
    // backslash take end from 1 to 2 to 4 with a size of 3. Hence the test is not for equality.
    if (end >= text_.size()) return std::nullopt;
    try {
      // The slice includes both quotes, which makes it a JSON document of its own. The parser
      // resolves the escapes and rejects bad ones, and at_ moves only after it succeeds.
      const boost::json::value v = json::Parse(text_.substr(at_, end + 1 - at_));
      at_ = end + 1;
      return std::string(v.get_string());
    } catch (const json::JsonError&) {
      return std::nullopt;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

SettingsDocument ReadSettingsDocument(std::string_view text) {
  // Mender keeps a view of this string, so it must stay alive through both attempts.
  const std::string decoded = DecodeText(text);
  try {
    return {ParseStrict(decoded), std::nullopt};
  } catch (const json::JsonError& e) {
    return {Mender(decoded).Kept(), std::string(e.what())};
  }
}

std::string WriteSettingsDocument(const SettingsMap& values) {
  json::JsonWriter writer(json::JsonWriter::Options{.indented = true});
  writer.BeginObject();
  // The map iterates in key order, so equal settings give equal text.
  for (const auto& [key, value] : values) writer.Key(key).String(value);
  writer.EndObject();
  return writer.Take();
}

// Looks at the shape only: {"a":1} answers true although ReadSettingsDocument reports a fault for
// it, while {} and null answer false.
bool HoldsReadableSettings(std::string_view text) {
  try {
    const boost::json::value doc = json::Parse(DecodeText(text));
    return doc.is_object() && !doc.get_object().empty();
  } catch (const json::JsonError&) {
    return false;
  }
}

}  // namespace lumora::core
