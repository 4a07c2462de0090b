// Core exports that need no engine services.
#include <cstdlib>
#include <cstring>

#include "lumora/native.h"

namespace {
// The n + 1 bytes take in the terminator. A failed malloc gives null, and the app releases the
// copy through lm_string_free.
char* CopyOut(const char* text) {
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<char*>(std::malloc(n + 1));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}
}  // namespace

extern "C" {
LM_API char* lm_version(void) { return CopyOut(LUMORA_VERSION); }
LM_API void lm_string_free(char* s) { std::free(s); }
}
