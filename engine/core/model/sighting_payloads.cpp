#include "engine/core/model/sighting_payloads.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <cctype>
#include <iterator>
#include <set>

#include "engine/core/model/device_text.h"

namespace lumora::core {
namespace payload {

void Put(json::JsonWriter& w, std::string_view name, const MaybeText& v) {
  w.Key(name);
  v ? w.String(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, const MaybeInt& v) {
  w.Key(name);
  v ? w.Integer(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, const std::optional<bool>& v) {
  w.Key(name);
  v ? w.Bool(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, bool v) { w.Key(name).Bool(v); }
void Put(json::JsonWriter& w, std::string_view name, const MaybeTexts& v) {
  w.Key(name);
  if (!v) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const std::string& text : *v) w.String(text);
  w.EndArray();
}

void Begin(json::JsonWriter& w, std::string_view format) {
  w.BeginObject();
  w.Key("format").String(format);
}

bool AsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace payload

std::string PayloadForms::Hex(std::int32_t value) {
  return fmt::format("{:04X}", static_cast<std::uint32_t>(value));
}

MaybeTexts PayloadForms::UsagePages(const std::optional<std::vector<std::int32_t>>& pages) {
  if (!pages) return std::nullopt;
  const std::set<std::int32_t> distinct(pages->begin(), pages->end());
  std::vector<std::string> out;
  for (const std::int32_t page : distinct) out.push_back(Hex(page));
  return out;
}

MaybeText SightingTextConverter::Read(const boost::json::value& value) {
  if (const boost::json::string* text = value.if_string()) return std::string(*text);
  return std::nullopt;
}

void SightingTextConverter::Write(json::JsonWriter& w, const MaybeText& text) {
  text ? w.String(*text) : w.Null();
}

}  // namespace lumora::core
