#include "engine/telemetry/sentry_scrub.h"

#include <cctype>

#include "engine/core/settings/credential_key.h"

namespace lumora::telemetry {
namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool EndsValue(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '&' || c == ',' || c == ';' ||
         c == '"' || c == '\'' || c == ')' || c == ']' || c == '}' || c == '>';
}

bool StartsWithWord(std::string_view text, std::size_t i, std::string_view word) {
  if (text.size() - i < word.size()) return false;
  if (i > 0 && IsNameChar(text[i - 1])) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[i + k])) != word[k]) return false;
  }
  return true;
}

// The end of a URL's user info that starts at `from` (just after "://"), or npos when the
// authority has none.
std::size_t UserInfoEnd(std::string_view text, std::size_t from) {
  for (std::size_t k = from; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '@') return k;
    if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        std::isspace(static_cast<unsigned char>(c)) != 0) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The end of a JSON string whose opening quote is at `open`, or npos when it does not close.
std::size_t StringEnd(std::string_view text, std::size_t open) {
  for (std::size_t k = open + 1; k < text.size(); ++k) {
    if (text[k] == '\\') {
      ++k;
    } else if (text[k] == '"') {
      return k;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string ScrubCredentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ':' && text.substr(i, 3) == "://") {
      out += "://";
      const std::size_t at = UserInfoEnd(text, i + 3);
      i += 3;
      if (at != std::string_view::npos && at > i) {
        out += kRedacted;
        i = at;
      }
      continue;
    }
    if ((c == 'a' || c == 'A') && StartsWithWord(text, i, "authorization")) {
      std::size_t k = i + 13;
      if (k < text.size() && text[k] == '"') ++k;
      while (k < text.size() && IsSpace(text[k])) ++k;
      if (k < text.size() && (text[k] == ':' || text[k] == '=')) {
        ++k;
        while (k < text.size() && IsSpace(text[k])) ++k;
        if (k < text.size() && text[k] == '"') ++k;
        std::size_t end = k;
        while (end < text.size() && text[end] != '"' && text[end] != '\'' && text[end] != '\n' &&
               text[end] != '\r') {
          ++end;
        }
        if (end > k) {
          out.append(text.substr(i, k - i));
          out += kRedacted;
          i = end;
          continue;
        }
      }
    }
    if ((c == 'b' || c == 'B') && StartsWithWord(text, i, "bearer ")) {
      std::size_t k = i + 7;
      while (k < text.size() && IsSpace(text[k])) ++k;
      std::size_t end = k;
      while (end < text.size() && !EndsValue(text[end])) ++end;
      if (end > k) {
        out.append(text.substr(i, k - i));
        out += kRedacted;
        i = end;
        continue;
      }
    }
    if (c == '"') {
      const std::size_t close = StringEnd(text, i);
      if (close == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      std::size_t k = close + 1;
      while (k < text.size() && IsSpace(text[k])) ++k;
      if (k < text.size() && text[k] == ':') {
        ++k;
        while (k < text.size() && IsSpace(text[k])) ++k;
        if (k < text.size() && text[k] == '"' &&
            core::NamesCredential(text.substr(i + 1, close - i - 1))) {
          const std::size_t value_end = StringEnd(text, k);
          if (value_end != std::string_view::npos) {
            out.append(text.substr(i, k + 1 - i));
            out += kRedacted;
            out += '"';
            i = value_end + 1;
            continue;
          }
        }
      }
      // Not a credential member: the key string is copied and scanning goes on after it, so
      // the text inside it still has its URLs and name=value pairs checked.
      out += '"';
      ++i;
      continue;
    }
    if (c == '=') {
      std::size_t start = i;
      while (start > 0 && IsNameChar(text[start - 1])) --start;
      out += '=';
      ++i;
      if (start < i - 1 && core::NamesCredential(text.substr(start, i - 1 - start))) {
        std::size_t end = i;
        while (end < text.size() && !EndsValue(text[end])) ++end;
        if (end > i) {
          out += kRedacted;
          i = end;
        }
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

void ScrubEvent(SentryEvent& event) {
  if (event.message) event.message = ScrubCredentials(*event.message);
  for (SentryException& e : event.exceptions) e.value = ScrubCredentials(e.value);
  for (SentryBreadcrumb& b : event.breadcrumbs) b.message = ScrubCredentials(b.message);
  for (auto& [name, value] : event.extra) value = ScrubCredentials(value);
}

}  // namespace lumora::telemetry
