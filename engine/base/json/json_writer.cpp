/*
 * Builds JSON text in one string while a stack records the open containers, so a key, value or
 * closing call that is out of place throws JsonError. A scalar runs BeforeValue, appends its text
 * and runs AfterValue; for a container the Begin call does the first step and End the last. Inside
 * an object Key writes the comma and line break, inside an array BeforeValue does. Once the
 * outermost value is finished the document is complete, and Take hands it over and readies the
 * writer for another.
 */
#include "engine/base/json/json_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "engine/base/json/json_error.h"
#include "engine/base/text/utf8.h"

namespace lumora::json {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& out, std::uint32_t unit) {
  char buf[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, sizeof buf);
}

void AppendCodePoint(std::string& out, std::uint32_t cp) {
  // Above 0xFFFF one escape is not enough, so the code point is split into a surrogate pair. For
  // U+1F600 the remainder is 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200
  // give DE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    AppendUnicodeEscape(out, 0xD800 + (cp >> 10));
    AppendUnicodeEscape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendUnicodeEscape(out, cp);
  }
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the test below without
    // this cast.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Broken UTF-8 becomes the replacement character rather than bytes no reader accepts.
      const text::Utf8Sequence sequence = text::DecodeUtf8(text.substr(i));
      AppendCodePoint(out, sequence.code_point);
      // The decoder says how many bytes it used, and `continue` skips the single step at the end
      // of the loop. A length of 0 would never advance.
      i += sequence.length;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Quote and the characters that are unsafe inside HTML or script text.
      case '"':
      case '&':
      case '\'':
      case '+':
      case '<':
      case '>':
      case '`':
      case 0x7F:
        AppendUnicodeEscape(out, c);
        break;
      default:
        if (c < 0x20) {
          AppendUnicodeEscape(out, c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string FormatNumber(double value) {
  if (!std::isfinite(value)) {
    throw JsonError(fmt::format("cannot write the non-finite number {} as JSON", value));
  }
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // the error code needs no check.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

void JsonWriter::NewLine() {
  if (!options_.indented) return;
  out_.push_back('\n');
  // The depth is read from the stack, so callers push or pop first to get the indentation they
  // want.
  out_.append(stack_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
  if (stack_.empty()) {
    if (complete_) throw JsonError("a JSON document holds only one top-level value");
    return;
  }
  Frame& frame = stack_.back();
  // In an object Key has already written the comma and line break, so the value only uses up the
  // pending key.
  if (frame.object) {
    if (!frame.after_key) throw JsonError("a value inside a JSON object needs a key first");
    frame.after_key = false;
    return;
  }
  if (frame.has_items) out_.push_back(',');
  frame.has_items = true;
  NewLine();
}

void JsonWriter::AfterValue() {
  // A value inside an open container does not finish the document; only one written with nothing
  // open does.
  if (stack_.empty()) complete_ = true;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  // Both checks come before any output, so a refused key leaves the text and the frame unchanged.
  if (stack_.empty() || !stack_.back().object) throw JsonError("a JSON key outside an object");
  Frame& frame = stack_.back();
  if (frame.after_key) throw JsonError("two JSON keys without a value between them");
  if (frame.has_items) out_.push_back(',');
  frame.has_items = true;
  frame.after_key = true;
  NewLine();
  AppendQuoted(out_, name);
  out_ += options_.indented ? ": " : ":";
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  // Has to run before the push, so that the comma and key rules apply to the parent container and
  // not to the new one.
  BeforeValue();
  out_.push_back('{');
  stack_.push_back(Frame{.object = true});
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  stack_.push_back(Frame{.object = false});
  return *this;
}

void JsonWriter::End(bool object) {
  if (stack_.empty() || stack_.back().object != object) {
    throw JsonError(object ? "EndObject without an open object" : "EndArray without an open array");
  }
  if (stack_.back().after_key) throw JsonError("a JSON key without its value");
  // Read before the pop destroys the frame. Popping before NewLine lines the closing bracket up
  // with the parent's level, and an empty container stays on one line as {} or [].
  const bool had_items = stack_.back().has_items;
  stack_.pop_back();
  if (had_items) NewLine();
  out_.push_back(object ? '}' : ']');
  AfterValue();
}

JsonWriter& JsonWriter::EndObject() {
  End(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  End(false);
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendQuoted(out_, text);
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // Formatted before anything is written, so a refused number leaves the output as it was.
  const std::string text = FormatNumber(value);
  BeforeValue();
  out_ += text;
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::SignedInteger(std::int64_t value) {
  BeforeValue();
  out_ += fmt::format_int(value).str();
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::UnsignedInteger(std::uint64_t value) {
  BeforeValue();
  out_ += fmt::format_int(value).str();
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  AfterValue();
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  // Emptiness is all that is checked; that the text is one whole valid JSON value is up to the
  // caller.
  if (json.empty()) throw JsonError("raw JSON text is empty");
  BeforeValue();
  out_ += json;
  AfterValue();
  return *this;
}

// Recurses through the public calls, so commas, indentation and escaping follow the same rules as
// hand-written output. Signed and unsigned integers keep separate paths so that neither passes
// through a double.
JsonWriter& JsonWriter::Value(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return Null();
    case boost::json::kind::bool_:
      return Bool(value.get_bool());
    case boost::json::kind::int64:
      return Integer(value.get_int64());
    case boost::json::kind::uint64:
      return Integer(value.get_uint64());
    case boost::json::kind::double_:
      return Number(value.get_double());
    case boost::json::kind::string:
      return String(value.get_string());
    case boost::json::kind::array:
      BeginArray();
      for (const auto& element : value.get_array()) Value(element);
      return EndArray();
    case boost::json::kind::object:
      BeginObject();
      for (const auto& member : value.get_object()) {
        Key(member.key());
        Value(member.value());
      }
      return EndObject();
  }
  // Reached only if the kind is none of the enumerators above.
  throw JsonError("unknown JSON value kind");
}

std::string JsonWriter::Take() {
  if (!complete_) throw JsonError("the JSON document is not complete");
  std::string result = std::move(out_);
  // Clearing the text and the flag makes the writer usable for a new document. The stack needs no
  // reset, because a complete document has no open container.
  out_.clear();
  complete_ = false;
  return result;
}

}  // namespace lumora::json
