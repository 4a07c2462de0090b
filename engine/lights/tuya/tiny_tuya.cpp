#include "engine/lights/tuya/tiny_tuya.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/text/hex_digits.h"
#include "engine/base/text/utf8.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/net/discovery/ip_address_text.h"

namespace lumora::tuya {
namespace {

constexpr std::int32_t kFail = -1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the complete JSON value that starts at each "[" or "{" ends, for every bracket of the
// text at once, worked out from right to left: what a position needs is always further right, so
// nothing recurses and each position is worked on a fixed number of times. The grammar is the
// reader's: comments, trailing commas, at most TinyTuya::kMaxDepth levels.
class ValueSpans {
 public:
  explicit ValueSpans(std::string_view text);

  // One past the end of the complete value that starts at the bracket `at`, or -1.
  std::int32_t End(std::size_t at) const { return start_[at].end; }

 private:
  struct Span {
    std::int32_t end = kFail;
    std::uint8_t depth = 0;  // of the arrays and objects inside
  };

  char At(std::int32_t p) const { return p < n_ ? text_[static_cast<std::size_t>(p)] : '\0'; }
  std::int32_t Sig(std::int32_t p) const { return p >= n_ ? n_ : sig_[p]; }
  // Past a scalar or container value at `p`, or -1; `depth` gets the value's nesting.
  std::int32_t ValueEnd(std::int32_t p, std::uint8_t& depth) const;
  std::int32_t ScalarEnd(std::int32_t p) const;
  std::int32_t StringEnd(std::int32_t quote) const;
  // A member "key": value starting at `p`: past its value, or -1.
  std::int32_t MemberEnd(std::int32_t p, std::uint8_t& depth) const;
  Span Continue(std::int32_t p, char close, const std::vector<Span>& after) const;
  Span Open(std::int32_t p) const;

  std::string_view text_;
  std::int32_t n_;
  std::vector<std::int32_t> newline_;     // the first '\n' at or after p, or n
  std::vector<std::int32_t> star_slash_;  // the first "*/" at or after p, or -1
  std::vector<std::int32_t> sig_;         // the first byte at or after p outside spaces, comments
  std::vector<std::int32_t> quote_;       // the closing quote of string text from p, or -1
  std::vector<std::int32_t> digits_;      // the first non-digit at or after p
  std::vector<Span> after_element_;       // an array's rest after an element ending at p
  std::vector<Span> after_member_;        // an object's rest after a member ending at p
  std::vector<Span> start_;               // the value starting at the bracket p
};

ValueSpans::ValueSpans(std::string_view text)
    : text_(text),
      n_(static_cast<std::int32_t>(text.size())),
      newline_(text.size() + 2, n_),
      star_slash_(text.size() + 2, kFail),
      sig_(text.size() + 2, n_),
      quote_(text.size() + 2, kFail),
      digits_(text.size() + 2, n_),
      after_element_(text.size() + 2),
      after_member_(text.size() + 2),
      start_(text.size() + 2) {
  for (std::int32_t p = n_ - 1; p >= 0; --p) {
    const char c = At(p);
    const char next = At(p + 1);
    newline_[p] = c == '\n' ? p : newline_[p + 1];
    star_slash_[p] = c == '*' && next == '/' ? p : star_slash_[p + 1];
    digits_[p] = IsDigit(c) ? digits_[p + 1] : p;
    if (IsSpace(c)) {
      sig_[p] = Sig(p + 1);
    } else if (c == '/' && next == '/') {
      const std::int32_t end = p + 2 <= n_ ? newline_[p + 2] : n_;
      sig_[p] = end >= n_ ? n_ : Sig(end + 1);
    } else if (c == '/' && next == '*') {
      const std::int32_t end = p + 2 <= n_ ? star_slash_[p + 2] : kFail;
      sig_[p] = end < 0 ? n_ : Sig(end + 2);
    } else {
      sig_[p] = p;
    }
    // String text from p up to its closing quote.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      quote_[p] = p;
    } else if (u < 0x20) {
      quote_[p] = kFail;
    } else if (c != '\\') {
      quote_[p] = quote_[p + 1];
    } else if (next == '"' || next == '\\' || next == '/' || next == 'b' || next == 'f' ||
               next == 'n' || next == 'r' || next == 't') {
      quote_[p] = p + 2 <= n_ ? quote_[p + 2] : kFail;
    } else if (next == 'u') {
      auto hex4 = [&](std::int32_t at) {
        int value = 0;
        for (std::int32_t i = at; i < at + 4; ++i) {
          const int h = text::HexDigitValue(At(i));
          if (h < 0) return -1;
          value = value * 16 + h;
        }
        return value;
      };
      const int unit = hex4(p + 2);
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
        quote_[p] = kFail;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = At(p + 6) == '\\' && At(p + 7) == 'u' ? hex4(p + 8) : -1;
        quote_[p] = low >= 0xDC00 && low <= 0xDFFF && p + 12 <= n_ ? quote_[p + 12] : kFail;
      } else {
        quote_[p] = p + 6 <= n_ ? quote_[p + 6] : kFail;
      }
    } else {
      quote_[p] = kFail;
    }
    after_element_[p] = Continue(p, ']', after_element_);
    after_member_[p] = Continue(p, '}', after_member_);
    if (c == '[' || c == '{') start_[p] = Open(p);
  }
}

std::int32_t ValueSpans::StringEnd(std::int32_t quote) const {
  const std::int32_t close = quote + 1 <= n_ ? quote_[quote + 1] : kFail;
  return close < 0 ? kFail : close + 1;
}

std::int32_t ValueSpans::ScalarEnd(std::int32_t p) const {
  const char c = At(p);
  if (c == '"') return StringEnd(p);
  if (c == '-' || IsDigit(c)) {
    std::int32_t q = c == '-' ? p + 1 : p;
    if (At(q) == '0') {
      ++q;
    } else if (IsDigit(At(q))) {
      q = digits_[q];
    } else {
      return kFail;
    }
    if (At(q) == '.') {
      if (!IsDigit(At(q + 1))) return kFail;
      q = digits_[q + 1];
    }
    if (At(q) == 'e' || At(q) == 'E') {
      ++q;
      if (At(q) == '+' || At(q) == '-') ++q;
      if (!IsDigit(At(q))) return kFail;
      q = digits_[q];
    }
    return q;
  }
  for (const std::string_view word : {"true", "false", "null"}) {
    if (text_.substr(static_cast<std::size_t>(p), word.size()) == word) {
      return p + static_cast<std::int32_t>(word.size());
    }
  }
  return kFail;
}

std::int32_t ValueSpans::ValueEnd(std::int32_t p, std::uint8_t& depth) const {
  depth = 0;
  if (p >= n_) return kFail;
  const char c = At(p);
  if (c == '[' || c == '{') {
    depth = start_[p].depth;
    return start_[p].end;
  }
  return ScalarEnd(p);
}

std::int32_t ValueSpans::MemberEnd(std::int32_t p, std::uint8_t& depth) const {
  if (At(p) != '"') return kFail;
  const std::int32_t key = StringEnd(p);
  if (key < 0) return kFail;
  const std::int32_t colon = Sig(key);
  if (colon >= n_ || At(colon) != ':') return kFail;
  return ValueEnd(Sig(colon + 1), depth);
}

// The rest of an array (close ']') or object (close '}') after an element or member that ended
// at `p`: a close, or a comma and then a close (a trailing comma) or the next element or member.
ValueSpans::Span ValueSpans::Continue(std::int32_t p, char close,
                                      const std::vector<Span>& after) const {
  const std::int32_t q = Sig(p);
  if (q >= n_) return {};
  if (At(q) == close) return {q + 1, 0};
  if (At(q) != ',') return {};
  const std::int32_t r = Sig(q + 1);
  if (r >= n_) return {};
  if (At(r) == close) return {r + 1, 0};
  std::uint8_t depth = 0;
  const std::int32_t end = close == ']' ? ValueEnd(r, depth) : MemberEnd(r, depth);
  if (end < 0) return {};
  const Span rest = after[static_cast<std::size_t>(end)];
  if (rest.end < 0) return {};
  return {rest.end, std::max(depth, rest.depth)};
}

ValueSpans::Span ValueSpans::Open(std::int32_t p) const {
  const char close = At(p) == '[' ? ']' : '}';
  const std::int32_t r = Sig(p + 1);
  if (r >= n_) return {};
  if (At(r) == close) return {r + 1, 1};
  std::uint8_t depth = 0;
  const std::int32_t end = close == ']' ? ValueEnd(r, depth) : MemberEnd(r, depth);
  if (end < 0) return {};
  const Span rest = (close == ']' ? after_element_ : after_member_)[static_cast<std::size_t>(end)];
  if (rest.end < 0) return {};
  const int levels = 1 + std::max(depth, rest.depth);
  if (levels > static_cast<int>(TinyTuya::kMaxDepth)) return {};
  return {rest.end, static_cast<std::uint8_t>(levels)};
}

// A complete value with each comment blanked out. Boost.JSON (1.81) misses the end of a block
// comment that has a second star before it ("/** note **/"), so it never sees a comment.
std::string Uncommented(std::string_view value) {
  std::string out(value);
  std::size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    if (c == '"') {
      for (++i; i < out.size() && out[i] != '"'; ++i) {
        if (out[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && (next == '*' || next == '/')) {
      // A block comment ends past its "*/", a line comment before its line feed.
      const bool block = next == '*';
      const std::size_t close = block ? out.find("*/", i + 2) : out.find('\n', i + 2);
      const std::size_t end = close == std::string::npos ? out.size() : close + (block ? 2 : 0);
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i),
                out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

const boost::json::string* TextMember(const boost::json::object& o, std::string_view name) {
  const boost::json::value* v = o.if_contains(name);
  return v != nullptr ? v->if_string() : nullptr;
}

std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

void TinyTuya::Add(const boost::json::value& element, std::vector<TuyaEntry>& entries) {
  const boost::json::object* o = element.if_object();
  if (o == nullptr) return;
  const boost::json::string* id = TextMember(*o, "id");
  const boost::json::string* key = TextMember(*o, "key");
  if (id == nullptr || key == nullptr) return;
  if (const boost::json::value* sub = o->if_contains("sub");
      sub && sub->is_bool() && sub->as_bool()) {
    return;
  }
  if (!TuyaCodec::IsKey(std::string_view(*key))) return;
  const std::string dev_id(TrimEntryText(*id));
  // A blank id addresses no device.
  if (dev_id.empty()) return;
  for (const TuyaEntry& e : entries) {
    if (e.DevId == dev_id) return;
  }
  TuyaEntry entry;
  if (const boost::json::string* name = TextMember(*o, "name")) entry.Name = TrimEntryText(*name);
  entry.DevId = dev_id;
  entry.LocalKey = std::string(*key);
  if (const boost::json::string* ip = TextMember(*o, "ip")) {
    const std::string address(TrimEntryText(*ip));
    if (net::ParseIpAddress(address)) entry.Address = address;
  }
  if (const boost::json::string* category = TextMember(*o, "category")) {
    entry.Category = std::string(*category);
  }
  entries.push_back(std::move(entry));
}

std::vector<TuyaEntry> TinyTuya::ReadEntries(std::string_view text) {
  // Every character takes at most four bytes, and an ill-formed byte becomes one character.
  if (text.size() > 4 * kMaxCharacters) return {};
  const std::string utf8 = text::SanitizeUtf8(text);
  if (Characters(utf8) > kMaxCharacters) return {};

  const ValueSpans spans(utf8);
  boost::json::parse_options options;
  options.allow_comments = true;
  options.allow_trailing_commas = true;
  options.max_depth = kMaxDepth;
  std::vector<TuyaEntry> entries;
  std::size_t position = 0;
  for (;;) {
    const std::size_t start = utf8.find_first_of("{[", position);
    if (start == std::string::npos) break;
    const std::int32_t end = spans.End(start);
    if (end < 0) {
      position = start + 1;
      continue;
    }
    boost::system::error_code ec;
    const boost::json::value value = boost::json::parse(
        Uncommented(std::string_view(utf8).substr(start, static_cast<std::size_t>(end) - start)),
        ec, {}, options);
    if (ec) {
      position = start + 1;
      continue;
    }
    const boost::json::value* list = &value;
    if (const boost::json::object* o = value.if_object()) {
      if (const boost::json::value* devices = o->if_contains("devices");
          devices && devices->is_array()) {
        list = devices;
      }
    }
    if (const boost::json::array* a = list->if_array()) {
      for (const boost::json::value& element : *a) Add(element, entries);
    } else {
      Add(*list, entries);
    }
    position = static_cast<std::size_t>(end);
  }
  return entries;
}

}  // namespace lumora::tuya
