/*
 * Decides whether a text is a single mailbox by recursive descent over a view of it. The parser's
 * methods share one cursor, pos_, and move it forward as they accept characters. A method that
 * fails may leave the cursor part of the way in, so a caller with a second alternative saves the
 * position first and puts it back. IsMailbox makes a fresh parser for each non-empty text.
 */
#include "engine/telemetry/mailbox.h"

#include <cstring>

namespace lumora::telemetry {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Mailbox() {
    const std::size_t start = pos_;
    if (AddrSpec() && AtEnd()) return true;
    pos_ = start;
    return NameAddr() && AtEnd();
  }

 private:
  bool AtEnd() {
    Cfws();
    return pos_ == text_.size();
  }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  static bool IsAtext(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
  }

  // Folding white space and comments, nested; false for an unclosed comment.
  bool Cfws() {
    for (;;) {
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                     text_[pos_] == '\r' || text_[pos_] == '\n')) {
        ++pos_;
      }
      if (!Peek('(')) return true;
      // Counts open brackets: "(a(b)c)" goes 1, 2, 1, 0 and ends at the last one. A backslash
      // takes the next character with it, so an escaped bracket does not count.
      int depth = 0;
      while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '\\') {
          if (pos_ >= text_.size()) return false;
          ++pos_;
        } else if (c == '(') {
          ++depth;
        } else if (c == ')') {
          if (--depth == 0) break;
        }
      }
      if (depth != 0) return false;
    }
  }

  bool Atom() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsAtext(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return pos_ > start;
  }

  bool DotAtom() {
    if (!Cfws() || !Atom()) return false;
    while (Peek('.')) {
      ++pos_;
      // A dot must be followed directly by an atom, which rejects "a..b" and "b.". Blanks and
      // comments may surround the whole run but not its dots.
      if (!Atom()) return false;
    }
    return Cfws();
  }

  bool QuotedString() {
    if (!Cfws() || !Peek('"')) return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return Cfws();
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        ++pos_;
      } else if (c < 0x20 && c != '\t') {
        return false;
      }
    }
    return false;
  }

  bool DomainLiteral() {
    if (!Cfws() || !Peek('[')) return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == ']') return Cfws();
      if (c == '[' || c == '\\' || c < 0x20) return false;
    }
    return false;
  }

  bool AddrSpec() {
    const std::size_t start = pos_;
    if (!DotAtom()) {
      pos_ = start;
      if (!QuotedString()) return false;
    }
    if (!Peek('@')) return false;
    ++pos_;
    const std::size_t domain = pos_;
    if (DotAtom()) return true;
    pos_ = domain;
    return DomainLiteral();
  }

  bool Word() {
    const std::size_t start = pos_;
    if (Cfws() && Atom() && Cfws()) return true;
    pos_ = start;
    return QuotedString();
  }

  bool NameAddr() {
    // An optional display name (one or more words), then the angle address.
    while (true) {
      const std::size_t start = pos_;
      if (!Word()) {
        pos_ = start;
        break;
      }
    }
    if (!Cfws() || !Peek('<')) return false;
    ++pos_;
    if (!AddrSpec() || !Peek('>')) return false;
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool IsMailbox(std::string_view text) {
  if (text.empty()) return false;
  return Parser(text).Mailbox();
}

}  // namespace lumora::telemetry
