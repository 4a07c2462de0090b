/*
 * Walks the text once from left to right and answers a slice of it, so nothing is copied and the
 * buffer behind object_text must outlive the result. RawMemberText steps through the outer
 * object's members with a Scanner, whose String and Value return the token they pass, and
 * NameMatches compares the key.
 */
#include "engine/base/json/raw_json.h"

#include "engine/base/json/json_value.h"

namespace lumora::json {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void Advance() { ++pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  // The whole string token at the current position, quotes included.
  std::string_view String() {
    // A backslash takes the next character with it, so the inner quote in "a\"b" does not end the
    // token.
    const std::size_t begin = pos_++;
    while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    return text_.substr(begin, pos_ - begin);
  }

  // The whole value at the current position.
  std::string_view Value() {
    const std::size_t begin = pos_;
    if (At('"')) return String();
    if (At('{') || At('[')) {
      int depth = 0;
      // Braces and brackets share one depth, which is enough when nesting is well formed. Strings
      // are passed whole, so the brace inside {"a":"}"} is not counted.
      do {
        if (At('"')) {
          String();
          continue;
        }
        if (At('{') || At('[')) ++depth;
        if (At('}') || At(']')) --depth;
        ++pos_;
      } while (depth > 0 && !AtEnd());
      return text_.substr(begin, pos_ - begin);
    }
    while (!AtEnd() && !IsSpace(text_[pos_]) && !At(',') && !At('}') && !At(']')) ++pos_;
    return text_.substr(begin, pos_ - begin);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool NameMatches(std::string_view token, std::string_view name) {
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner == name;
  return JsonValue::Parse(token).AsString() == name;
}

}  // namespace

std::optional<std::string_view> RawMemberText(std::string_view object_text, std::string_view name) {
  Scanner scan(object_text);
  scan.SkipSpace();
  if (!scan.At('{')) return std::nullopt;
  scan.Advance();
  std::optional<std::string_view> found;
  for (;;) {
    scan.SkipSpace();
    if (!scan.At('"')) return found;  // the closing brace
    const std::string_view key = scan.String();
    scan.SkipSpace();
    scan.Advance();  // the colon
    scan.SkipSpace();
    const std::string_view value = scan.Value();
    // The scan goes on after a match, so {"a":1,"a":2} gives 2 for a.
    if (NameMatches(key, name)) found = value;
    scan.SkipSpace();
    if (!scan.At(',')) return found;
    scan.Advance();
  }
}

}  // namespace lumora::json
