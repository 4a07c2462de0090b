// A JSON value read exactly, for text that must go out again as it came in (request ids, arguments
// passed on): objects keep their members in order (repeated names included), numbers keep the text
// they came with (1.50 stays 1.50), and strings are held decoded and escaped again when written.
// Ordinary reads use Parse of json_reader.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/json_error.h"

namespace lumora::json {

class JsonWriter;
struct JsonMember;

// The parser's description of why a text is not one JSON document.
class JsonParseError : public JsonError {
 public:
  using JsonError::JsonError;
};

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  JsonValue() = default;
  static JsonValue Bool(bool value);
  // `text` must be a JSON number as written.
  static JsonValue Number(std::string text);
  static JsonValue String(std::string text);
  static JsonValue Array(std::vector<JsonValue> items);
  static JsonValue Object(std::vector<JsonMember> members);

  // The whole text as one JSON document, nested at most 64 deep; throws JsonParseError.
  static JsonValue Parse(std::string_view text);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsNumber() const { return kind_ == Kind::kNumber; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsObject() const { return kind_ == Kind::kObject; }

  // Each throws JsonError naming `what` when the value is of another kind.
  bool AsBool(std::string_view what = "value") const;
  const std::string& AsString(std::string_view what = "value") const;
  const std::vector<JsonValue>& AsArray(std::string_view what = "value") const;
  const std::vector<JsonMember>& AsObject(std::string_view what = "value") const;
  // The number as written.
  const std::string& NumberText() const { return text_; }

  // The member's value (the last one when the name repeats), or null when the value is not an
  // object or has no such member.
  const JsonValue* Find(std::string_view name) const;

  void WriteTo(JsonWriter& writer) const;
  // Compact JSON under the writer's rules.
  std::string ToJson() const;

  // "null", "a Boolean", "a number", "a string", "an array" or "an object".
  std::string_view KindName() const;

  friend bool operator==(const JsonValue&, const JsonValue&);

 private:
  friend struct JsonBuilder;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::string text_;  // number text or string contents
  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  std::string name;
  JsonValue value;

  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

}  // namespace lumora::json
