#include "engine/net/discovery/wled_service.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lumora::net {

namespace {
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

bool WledService::IsRazer(std::span<const std::string> txt, int port) {
  if (port == kRazerPort) return true;
  const std::string_view mark = kRazerVendorMark;
  return std::any_of(txt.begin(), txt.end(), [&](const std::string& text) {
    return std::search(text.begin(), text.end(), mark.begin(), mark.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
  });
}

}  // namespace lumora::net
