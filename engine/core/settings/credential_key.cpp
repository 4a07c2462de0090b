/*
 * Walks the key once, gathering lower-cased ASCII letters and digits into a word, and tests each
 * word where it ends, so the first credential word settles the answer.
 */
#include "engine/core/settings/credential_key.h"

#include <array>
#include <string>

namespace lumora::core {
namespace {

// Matched as word endings, so "passkey" counts through "key".
constexpr std::array<std::string_view, 13> kCredentialWords = {
    "key",       "keys",       "token",  "tokens", "secret",     "secrets", "password",
    "passwords", "passphrase", "passwd", "psk",    "credential", "username"};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsCredentialWord(const std::string& word) {
  for (std::string_view w : kCredentialWords) {
    if (word.size() >= w.size() && std::string_view(word).substr(word.size() - w.size()) == w) {
      return true;
    }
  }
  // These count only as whole words.
  return word == "auth" || word == "credentials" || word == "cookie";
}

}  // namespace

bool NamesCredential(std::string_view key) {
  std::string word;
  // Clears the word as well as testing it, so it may run only at a real word end. An empty word
  // matches nothing.
  const auto end_word = [&] {
    const bool hit = IsCredentialWord(word);
    word.clear();
    return hit;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (!IsLower(c) && !IsUpper(c) && !IsDigit(c)) {
      if (end_word()) return true;
      continue;
    }
    // end_word stands last so that it runs only at a boundary: "accessToken" splits before the T,
    // while "PASSWORD" stays one word.
    if (IsUpper(c) && i > 0 && (IsLower(key[i - 1]) || IsDigit(key[i - 1])) && end_word()) {
      return true;
    }
    word.push_back(IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return end_word();
}

}  // namespace lumora::core
