// A JSON document of a file the app edits for the user (Claude Desktop's configuration), kept so
// that a rewrite changes only what the app means to change: every number keeps its text as
// written (integers beyond 2^53 or int64, 0.1, 1e-7), strings their decoded value. Objects hold
// their members sorted by key, one per key (the last one read wins, as JavaScript reads it).
// JavaScript's JSON.stringify writes a lone UTF-16 surrogate as an escape ("\ud83d"); such a
// code unit is held in a string as its three-byte generalised UTF-8 form (ED A0..BF xx) and
// written back as the same escape, never as other bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::app::config_json {

struct Member;

struct Value {
  enum class Kind : uint8_t { null, boolean, number, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  // A number's text as written, or a string's UTF-8.
  std::string text;
  std::vector<Value> items;
  // Sorted by key (bytewise), keys unique.
  std::vector<Member> members;

  static Value object();
  static Value string(std::string text);
  static Value number(std::string text);

  bool isObject() const { return kind == Kind::object; }
  bool isString() const { return kind == Kind::string; }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Adds or replaces the member `key`.
  void set(std::string key, Value value);
  // Whether a member was there to remove.
  bool erase(std::string_view key);

  friend bool operator==(const Value& a, const Value& b);
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Standard JSON only (no comments, no trailing commas, valid UTF-8, one value and nothing after
// it but white space), lone surrogate escapes allowed; none when it is not, with the reason in
// `reason` when given.
std::optional<Value> parse(std::string_view bytes, std::string* reason = nullptr);

// The written form: two-space indent, one member or item per line, `"key": value`, members
// sorted by key, empty containers as {} and [], no final line feed. None when a text is not
// valid UTF-8 (lone surrogates as parse holds them count as valid).
std::optional<std::string> write(const Value& value);

// `text` between JSON quotes, escaped.
std::string quoted(std::string_view text);

bool isValidUtf8(std::string_view text);
// The length of the UTF-8 sequence at `at` (surrogates, overlong forms and code points past
// U+10FFFF are not), 0 when there is none.
size_t utf8SequenceAt(std::string_view text, size_t at);

}  // namespace lumora::app::config_json
