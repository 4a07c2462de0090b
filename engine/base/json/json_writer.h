// A streaming JSON writer: members come out in the order they are written, compact unless
// indented output is asked, text escaped so that only printable ASCII outside the HTML-sensitive
// characters stays literal, and numbers in their shortest round-trip form.
#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::json {

class JsonWriter {
 public:
  struct Options {
    bool indented = false;  // two spaces a level, one member or element a line
  };

  JsonWriter() = default;
  explicit JsonWriter(Options options) : options_(options) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member; only inside an object, and only before its value.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view text);
  // Throws JsonError for not-a-number and the infinities, which JSON has no number for.
  JsonWriter& Number(double value);
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonWriter& Integer(T value) {
    if constexpr (std::is_signed_v<T>) {
      return SignedInteger(static_cast<std::int64_t>(value));
    } else {
      return UnsignedInteger(static_cast<std::uint64_t>(value));
    }
  }
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // Text that is already one whole JSON value, put in as it stands.
  JsonWriter& Raw(std::string_view json);
  // A parsed value written again under this writer's rules (its objects keep their member order).
  JsonWriter& Value(const boost::json::value& value);

  // True once one whole top-level value has been written.
  bool Complete() const { return complete_; }
  // The text written so far.
  const std::string& Text() const { return out_; }
  // The finished document; throws JsonError when a value is still open or none was written.
  std::string Take();

 private:
  struct Frame {
    bool object = false;
    bool has_items = false;
    bool after_key = false;
  };

  JsonWriter& SignedInteger(std::int64_t value);
  JsonWriter& UnsignedInteger(std::uint64_t value);
  void BeforeValue();
  void AfterValue();
  void NewLine();
  void End(bool object);

  Options options_;
  std::string out_;
  std::vector<Frame> stack_;
  bool complete_ = false;
};

// Appends `text` as a quoted JSON string with the writer's escaping.
void AppendQuoted(std::string& out, std::string_view text);

// The shortest text that reads back to the same double; throws JsonError when not finite.
std::string FormatNumber(double value);

}  // namespace lumora::json
