/*
 * Copies text into malloc'd memory, so that C code can own it.
 */
#include "engine/native/capi/c_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace lumora::capi {

char* CopyOut(std::string_view text) {
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  // An empty view may hold a null pointer, which memcpy must not get.
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* CopyOutOptional(const std::optional<std::string>& text) {
  return text ? CopyOut(std::string_view(*text)) : nullptr;
}

}  // namespace lumora::capi
