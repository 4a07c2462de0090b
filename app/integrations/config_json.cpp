/*
 * Reads JSON text into a tree of Values, looks up and edits members, and writes the tree back in
 * one fixed form. On the way in, parse first turns lone surrogate escapes into bytes, then Boost's
 * event parser drives Builder, which assembles the tree on a stack and sorts each object as it
 * closes. Lookup and editing use binary search and so depend on that order. On the way out,
 * writeValue checks each string and key before quoting it and turns the surrogate bytes back into
 * escapes.
 */
#include "app/integrations/config_json.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <cstdio>

namespace lumora::app::config_json {
namespace {

namespace bj = boost::json;

// Deep enough for any configuration a person writes, shallow enough for the recursive copy,
// comparison and writing.
constexpr size_t kMaxDepth = 512;

// std::string compares its bytes as unsigned, the same order that the searches in find, set and
// erase rely on.
bool keyLess(const Member& a, const Member& b) { return a.key < b.key; }

// Sorts the members read and keeps the last of each key.
void settle(std::vector<Member>& members) {
  // The sort must be stable: equal keys then stay in reading order, and the last of a run is the
  // last one read. Keys b=1, a=2, b=3 become a=2, b=1, b=3, and a=2, b=3 are kept.
  std::stable_sort(members.begin(), members.end(), keyLess);
  std::vector<Member> kept;
  kept.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    kept.push_back(std::move(members[i]));
  }
  members = std::move(kept);
}

// The handler that basic_parser calls for each piece of the document; returning true lets the
// parsing go on. Containers still being read lie on `open_`, keys waiting for their value on
// `keys_`, and the text read so far in `part_`.
class Builder {
 public:
  // The parser requires these four limits of its handler. The cast of -1 gives the largest size_t,
  // so in effect there is no limit.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  std::optional<Value> root;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) {
    open_.push_back(Value{.kind = Value::Kind::array});
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) { return close(); }
  bool on_object_begin(bj::error_code&) {
    open_.push_back(Value::object());
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    // Until here the members are in reading order and may repeat. They are settled before close
    // moves the object into its parent.
    settle(open_.back().members);
    return close();
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    // A string can arrive in several pieces. They gather in `part_`, and on_string adds the last
    // one.
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    return place(Value::string(take()));
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    // Keys need a stack because a value may be an object with keys of its own. For {"a":{"b":1}}
    // it holds a, b; placing 1 takes off b, and closing the inner object takes off a.
    keys_.push_back(take());
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  // The converted number is ignored in all three handlers and the text kept, so that 1e-7 or a
  // very long integer isn't rounded or reformatted.
  bool on_int64(int64_t, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_uint64(uint64_t, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_double(double, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_bool(bool b, bj::error_code&) {
    return place(Value{.kind = Value::Kind::boolean, .boolean = b});
  }
  bool on_null(bj::error_code&) { return place(Value{}); }
  // Required by the parser's interface; comments stay disallowed by the default options.
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  std::string take() {
    std::string taken = std::move(part_);
    // A moved-from string has unspecified content, so it is cleared before the next text is
    // gathered.
    part_.clear();
    return taken;
  }
  bool number(bj::string_view s) {
    part_.append(s.data(), s.size());
    return place(Value::number(take()));
  }
  bool close() {
    Value done = std::move(open_.back());
    // Taken off the stack before it is placed, so that place sees the parent on top, or an empty
    // stack for the top-level value.
    open_.pop_back();
    return place(std::move(done));
  }
  bool place(Value value) {
    if (open_.empty()) {
      root = std::move(value);
    } else if (open_.back().kind == Value::Kind::array) {
      open_.back().items.push_back(std::move(value));
    } else {
      open_.back().members.push_back(Member{std::move(keys_.back()), std::move(value)});
      keys_.pop_back();
    }
    return true;
  }

  std::vector<Value> open_;
  std::vector<std::string> keys_;
  std::string part_;
};

// The generalised UTF-8 form of a lone surrogate code unit: ED A0..BF 80..BF.
bool isSurrogateAt(std::string_view text, size_t i) {
  // ED also leads ordinary characters, with a second byte of 80 to 9F. The mask accepts only A0 to
  // BF, which is the surrogate range.
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xed &&
         (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0xa0 &&
         (static_cast<unsigned char>(text[i + 2]) & 0xc0) == 0x80;
}

uint32_t surrogateAt(std::string_view text, size_t i) {
  // The lead byte is ED in each case, so its share is the constant. For ED A0 BD, A0 gives 0x800
  // and BD gives 0x3d, together D83D.
  return 0xd000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3f) << 6) |
         (static_cast<unsigned char>(text[i + 2]) & 0x3f);
}

std::optional<uint32_t> hex4(std::string_view text, size_t at) {
  // Fewer than four characters left, as in a document cut off within an escape, is no number; the
  // parser then reports the error.
  if (at + 4 > text.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// A high unit followed by a low one forms a pair. Either of them without its partner is lone.
bool isHigh(uint32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLow(uint32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// The document with every lone surrogate escape inside a string replaced by its generalised
// UTF-8 bytes, which the parser then takes as raw string bytes; a pair stays an escape. Nothing
// when the document has none.
std::optional<std::string> withLoneSurrogatesAsBytes(std::string_view bytes) {
  std::optional<std::string> out;
  size_t copied = 0;
  bool inString = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\' || i + 1 >= bytes.size()) continue;
    if (bytes[i + 1] != 'u') {
      ++i;
      continue;
    }
    const std::optional<uint32_t> unit = hex4(bytes, i + 2);
    if (!unit || (!isHigh(*unit) && !isLow(*unit))) {
      // An ordinary or malformed escape is left as it is for the parser to decode or refuse.
      i += 1;
      continue;
    }
    if (isHigh(*unit) && i + 7 < bytes.size() && bytes[i + 6] == '\\' && bytes[i + 7] == 'u') {
      const std::optional<uint32_t> next = hex4(bytes, i + 8);
      if (next && isLow(*next)) {
        // A pair is twelve characters; the loop adds the last one. A high unit followed by
        // something else falls through as lone, and what follows is looked at in its own turn.
        i += 11;  // a pair, for the parser
        continue;
      }
    }
    // The copy is started at the first lone surrogate, so a document without one costs no
    // allocation.
    if (!out) out.emplace();
    out->append(bytes.substr(copied, i - copied));
    // Spreads the unit's 16 bits over three bytes as 4, 6 and 6. D83D becomes ED A0 BD.
    out->push_back(static_cast<char>(0xe0 | (*unit >> 12)));
    out->push_back(static_cast<char>(0x80 | ((*unit >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (*unit & 0x3f)));
    // The next copy starts after the escape's six characters; `i` moves five, and the loop adds
    // the sixth.
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(bytes.substr(copied));
  return out;
}

// Valid UTF-8 but for lone surrogates in the form above.
bool isValidText(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isSurrogateAt(text, i)) continue;
    // isValidUtf8 refuses surrogate forms, so the text is cut at each one and the stretches
    // between are checked separately.
    if (!isValidUtf8(text.substr(start, i - start))) return false;
    i += 2;
    start = i + 1;
  }
  return isValidUtf8(text.substr(start));
}

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the switch, which would pass these three bytes through raw and make the output
    // invalid UTF-8.
    if (isSurrogateAt(text, i)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(surrogateAt(text, i)));
      out += escape;
      i += 2;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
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
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Appends to `out` and calls itself for nested values, with `indent` as the column of the value's
// closing bracket. A false result leaves `out` half written, so the caller has to discard it.
bool writeValue(std::string& out, const Value& value, size_t indent) {
  switch (value.kind) {
    case Value::Kind::null:
      out += "null";
      return true;
    case Value::Kind::boolean:
      out += value.boolean ? "true" : "false";
      return true;
    case Value::Kind::number:
      // Written without a check, so a number made by hand must already be valid JSON text.
      out += value.text;
      return true;
    case Value::Kind::string:
      if (!isValidText(value.text)) return false;
      appendQuoted(out, value.text);
      return true;
    case Value::Kind::array: {
      if (value.items.empty()) {
        out += "[]";
        return true;
      }
      out += "[\n";
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ",\n";
        out.append(indent + 2, ' ');
        if (!writeValue(out, value.items[i], indent + 2)) return false;
      }
      out.push_back('\n');
      out.append(indent, ' ');
      out.push_back(']');
      return true;
    }
    case Value::Kind::object: {
      if (value.members.empty()) {
        out += "{}";
        return true;
      }
      // Sorted here too, so that a document built by hand takes the same form.
      std::vector<const Member*> order;
      order.reserve(value.members.size());
      for (const Member& m : value.members) order.push_back(&m);
      // Pointers are sorted because the value is const; this also avoids copying whole subtrees.
      std::stable_sort(order.begin(), order.end(),
                       [](const Member* a, const Member* b) { return a->key < b->key; });
      out += "{\n";
      for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) out += ",\n";
        out.append(indent + 2, ' ');
        if (!isValidText(order[i]->key)) return false;
        appendQuoted(out, order[i]->key);
        out += ": ";
        if (!writeValue(out, order[i]->value, indent + 2)) return false;
      }
      out.push_back('\n');
      out.append(indent, ' ');
      out.push_back('}');
      return true;
    }
  }
  return false;
}

}  // namespace

Value Value::object() { return Value{.kind = Kind::object}; }
Value Value::string(std::string text) {
  return Value{.kind = Kind::string, .text = std::move(text)};
}
Value Value::number(std::string text) {
  return Value{.kind = Kind::number, .text = std::move(text)};
}

const Value* Value::find(std::string_view key) const {
  // Gives the first member whose key isn't less than `key`, hence the second test for equality. A
  // Value that isn't an object normally has no members and yields null.
  const auto at = std::lower_bound(members.begin(), members.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key < k; });
  return at != members.end() && at->key == key ? &at->value : nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

void Value::set(std::string key, Value value) {
  // The position found is either the member to replace or the place where a new one keeps the
  // order. Inserting may move the other members, so pointers obtained from find don't outlast it.
  // The kind isn't changed here.
  const auto at = std::lower_bound(members.begin(), members.end(), key,
                                   [](const Member& m, const std::string& k) { return m.key < k; });
  if (at != members.end() && at->key == key) {
    at->value = std::move(value);
  } else {
    members.insert(at, Member{std::move(key), std::move(value)});
  }
}

bool Value::erase(std::string_view key) {
  const auto at = std::lower_bound(members.begin(), members.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key < k; });
  if (at == members.end() || at->key != key) return false;
  members.erase(at);
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
      return a.boolean == b.boolean;
    case Value::Kind::number:
    case Value::Kind::string:
      // Numbers compare as text, so 1 and 1.0 are different.
      return a.text == b.text;
    case Value::Kind::array:
      return a.items == b.items;
    case Value::Kind::object:
      // Since members are held sorted, two files that differ only in the order of their keys
      // compare equal.
      return a.members == b.members;
  }
  return false;
}

std::optional<Value> parse(std::string_view bytes, std::string* reason) {
  const auto refuse = [reason](std::string why) -> std::optional<Value> {
    if (reason != nullptr) *reason = std::move(why);
    return std::nullopt;
  };
  bj::parse_options options;
  options.max_depth = kMaxDepth;
  // The parser would refuse a lone surrogate escape, so this has to come first.
  const std::optional<std::string> rewritten = withLoneSurrogatesAsBytes(bytes);
  if (rewritten) {
    // The parser then lets the surrogates' bytes through, so the file's own bytes are checked
    // here, before they are.
    if (!isValidUtf8(bytes)) return refuse("not valid UTF-8");
    options.allow_invalid_utf8 = true;
  }
  // A view into `rewritten` or the caller's bytes, so both must live until the parsing is done.
  const std::string_view text = rewritten ? std::string_view(*rewritten) : bytes;
  bj::basic_parser<Builder> parser(options);
  bj::error_code error;
  // The `false` says that no more input follows, so a document that breaks off is an error and not
  // a pause.
  const size_t used = parser.write_some(false, text.data(), text.size(), error);
  if (error) return refuse("not JSON: " + error.message());
  if (used != text.size() || !parser.handler().root)
    return refuse("not JSON: text after the value");
  return std::move(parser.handler().root);
}

std::optional<std::string> write(const Value& value) {
  std::string out;
  if (!writeValue(out, value, 0)) return std::nullopt;
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  // Makes no UTF-8 check: invalid bytes are copied as they are, whereas write refuses them.
  appendQuoted(out, text);
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

size_t utf8SequenceAt(std::string_view text, size_t at) {
  // `at` must lie within the text, as the byte is read before any length check.
  const auto c = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t code = 0;
  if (c < 0x80) {
    return 1;
  } else if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
    code = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    code = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    code = c & 0x07;
  } else {
    // Covers continuation bytes (80 to BF), C0 and C1, which could only begin overlong forms, and
    // F5 upward, which would pass U+10FFFF.
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits. C3 A9 gives 3, then 3 * 64 + 0x29 = E9.
    code = (code << 6) | (next & 0x3f);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
      (code >= 0xd800 && code <= 0xdfff)) {
    // E0 82 A9 ends here, being A9 in three bytes instead of two, and so does ED A0 BD, which
    // decodes to D83D.
    return 0;
  }
  return length;
}

}  // namespace lumora::app::config_json
