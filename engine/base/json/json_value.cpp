/*
 * Turns JSON text into a tree that can be written out again with its number text, member order and
 * repeated names intact. Parse runs Boost's parser with JsonBuilder as its handler: containers
 * still open wait on a stack, and each finished value goes through Add into its parent or, at top
 * level, becomes the root that Parse returns. The typed accessors check the kind first and throw
 * JsonError on a mismatch. WriteTo walks the finished tree recursively into a JsonWriter, and
 * ToJson collects that output as a string.
 */
#include "engine/base/json/json_value.h"

#include <fmt/format.h>

#include <boost/json/basic_parser_impl.hpp>
#include <optional>

#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"

namespace lumora::json {

// The event handler of Boost's incremental parser: builds the tree as the events come.
struct JsonBuilder {
  // The parser takes these four size limits from its handler. With the largest std::size_t they
  // refuse nothing in practice, which leaves nesting depth as the limit that Parse sets.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  // A container whose end has not been seen yet; `key` is used only when the container is an
  // object.
  struct Frame {
    JsonValue container;
    std::string key;  // the name of the member whose value comes next
  };

  // Innermost open container at the back; empty while the parser is at top level.
  std::vector<Frame> stack;
  // Stays empty until the outermost value is finished.
  std::optional<JsonValue> root;
  // These three gather a name, a string or a number that the parser hands over in pieces, and each
  // must be empty again before the next one starts.
  std::string key;
  std::string text;
  std::string number;

  // Puts a finished value where it belongs. For {"a":[1]} the 1 goes into the open array, the
  // array then goes into the object under "a", and the object, with no frame left, becomes the
  // root.
  void Add(JsonValue value) {
    if (stack.empty()) {
      root = std::move(value);
      return;
    }
    Frame& top = stack.back();
    if (top.container.kind_ == JsonValue::Kind::kArray) {
      top.container.items_.push_back(std::move(value));
    } else {
      top.container.members_.push_back(JsonMember{std::move(top.key), std::move(value)});
      // A moved-from string has an unspecified value, so it is cleared before the next name
      // arrives.
      top.key.clear();
    }
  }
  bool Open(JsonValue::Kind kind) {
    Frame frame;
    frame.container.kind_ = kind;
    stack.push_back(std::move(frame));
    return true;
  }
  bool Close() {
    // The order matters: the container is moved out before its frame is destroyed, and the frame
    // is popped before Add so that Add sees the parent, not the container itself.
    JsonValue value = std::move(stack.back().container);
    stack.pop_back();
    Add(std::move(value));
    return true;
  }
  // `tail` is the last piece of the number's text, joined to the pieces gathered earlier. Only
  // this text is stored, so 1.50 does not become 1.5.
  bool AddNumber(std::string_view tail) {
    number.append(tail);
    Add(JsonValue::Number(std::move(number)));
    number.clear();
    return true;
  }

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_array_begin(boost::system::error_code&) { return Open(JsonValue::Kind::kArray); }
  bool on_array_end(std::size_t, boost::system::error_code&) { return Close(); }
  bool on_object_begin(boost::system::error_code&) { return Open(JsonValue::Kind::kObject); }
  bool on_object_end(std::size_t, boost::system::error_code&) { return Close(); }
  bool on_string_part(std::string_view s, std::size_t, boost::system::error_code&) {
    text.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::system::error_code&) {
    text.append(s);
    Add(JsonValue::String(std::move(text)));
    text.clear();
    return true;
  }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    key.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code&) {
    key.append(s);
    // The name waits in the object's own frame while its value is built, so in {"a":{"b":1}} the
    // inner "b" cannot overwrite "a".
    stack.back().key = std::move(key);
    key.clear();
    return true;
  }
  bool on_number_part(std::string_view s, boost::system::error_code&) {
    number.append(s);
    return true;
  }
  // The converted number is ignored here and in the two handlers below; only the source text
  // counts.
  bool on_int64(std::int64_t, std::string_view s, boost::system::error_code&) {
    return AddNumber(s);
  }
  bool on_uint64(std::uint64_t, std::string_view s, boost::system::error_code&) {
    return AddNumber(s);
  }
  bool on_double(double, std::string_view s, boost::system::error_code&) { return AddNumber(s); }
  bool on_bool(bool b, boost::system::error_code&) {
    Add(JsonValue::Bool(b));
    return true;
  }
  bool on_null(boost::system::error_code&) {
    Add(JsonValue());
    return true;
  }
  // The handler has to offer both comment events, but Parse leaves comments disabled in the
  // options, so a comment is a parse error.
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }
};

JsonValue JsonValue::Bool(bool value) {
  JsonValue v;
  v.kind_ = Kind::kBool;
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::Number(std::string text) {
  JsonValue v;
  v.kind_ = Kind::kNumber;
  v.text_ = std::move(text);
  return v;
}

JsonValue JsonValue::String(std::string text) {
  JsonValue v;
  v.kind_ = Kind::kString;
  v.text_ = std::move(text);
  return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v;
  v.kind_ = Kind::kArray;
  v.items_ = std::move(items);
  return v;
}

JsonValue JsonValue::Object(std::vector<JsonMember> members) {
  JsonValue v;
  v.kind_ = Kind::kObject;
  v.members_ = std::move(members);
  return v;
}

JsonValue JsonValue::Parse(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::json::basic_parser<JsonBuilder> parser(options);
  boost::system::error_code error;
  // The false says that no more input follows, so a text cut short such as "{" is an error instead
  // of a wait for the rest.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), error);
  // The parser stops after one document and its trailing whitespace without calling what follows
  // an error, so leftover text as in "{} {}" is turned into one here.
  if (!error && used < text.size()) error = boost::json::error::extra_data;
  if (error) {
    throw JsonParseError(fmt::format("{} at offset {}", error.message(), used));
  }
  // Without an error the document is complete and Add has set the root, which is why it is
  // dereferenced unchecked.
  return std::move(*parser.handler().root);
}

// The names carry their article because ThrowWrongKind puts them straight into a sentence.
std::string_view JsonValue::KindName() const {
  switch (kind_) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "a Boolean";
    case Kind::kNumber:
      return "a number";
    case Kind::kString:
      return "a string";
    case Kind::kArray:
      return "an array";
    case Kind::kObject:
      return "an object";
  }
  return "a value";
}

namespace {

// Gives messages such as "id must be a string, not a number".
[[noreturn]] void ThrowWrongKind(const JsonValue& value, std::string_view what,
                                 std::string_view expected) {
  throw JsonError(fmt::format("{} must be {}, not {}", what, expected, value.KindName()));
}

}  // namespace

bool JsonValue::AsBool(std::string_view what) const {
  if (kind_ != Kind::kBool) ThrowWrongKind(*this, what, "a Boolean");
  return bool_;
}

// The reference points into this value, so it must not outlive it; the same holds for AsArray,
// AsObject and the pointer from Find.
const std::string& JsonValue::AsString(std::string_view what) const {
  if (kind_ != Kind::kString) ThrowWrongKind(*this, what, "a string");
  return text_;
}

const std::vector<JsonValue>& JsonValue::AsArray(std::string_view what) const {
  if (kind_ != Kind::kArray) ThrowWrongKind(*this, what, "an array");
  return items_;
}

const std::vector<JsonMember>& JsonValue::AsObject(std::string_view what) const {
  if (kind_ != Kind::kObject) ThrowWrongKind(*this, what, "an object");
  return members_;
}

const JsonValue* JsonValue::Find(std::string_view name) const {
  // Searching from the back makes the last repeated name win: {"id":1,"id":2} gives 2. A value of
  // another kind has no members, so the loop ends at once.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->name == name) return &it->value;
  }
  return nullptr;
}

void JsonValue::WriteTo(JsonWriter& writer) const {
  switch (kind_) {
    case Kind::kNull:
      writer.Null();
      break;
    case Kind::kBool:
      writer.Bool(bool_);
      break;
    case Kind::kNumber:
      // Written raw because formatting through a double would shorten 1.50 and could lose digits.
      writer.Raw(text_);
      break;
    case Kind::kString:
      writer.String(text_);
      break;
    case Kind::kArray:
      writer.BeginArray();
      for (const auto& item : items_) item.WriteTo(writer);
      writer.EndArray();
      break;
    case Kind::kObject:
      writer.BeginObject();
      for (const auto& member : members_) {
        writer.Key(member.name);
        member.value.WriteTo(writer);
      }
      writer.EndObject();
      break;
  }
}

std::string JsonValue::ToJson() const {
  JsonWriter writer;
  WriteTo(writer);
  return writer.Take();
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // Fields that a kind does not use keep their defaults, so comparing all of them is enough.
  // Numbers compare as text, so 1.5 and 1.50 differ, and member order counts.
  return a.kind_ == b.kind_ && a.bool_ == b.bool_ && a.text_ == b.text_ && a.items_ == b.items_ &&
         a.members_ == b.members_;
}

}  // namespace lumora::json
