/*
 * Tries the port before the TXT strings, so a light found on the Razer port is recognised even
 * with an empty TXT list.
 */
#include "engine/net/discovery/wled_service.h"

#include <algorithm>
#include <string_view>

#include "engine/base/text/ascii_case.h"

namespace lumora::net {

bool WledService::IsRazer(std::span<const std::string> txt, int port) {
  if (port == kRazerPort) return true;
  const std::string_view mark = kRazerVendorMark;
  return std::any_of(txt.begin(), txt.end(), [&](const std::string& entry) {
    return text::FindIgnoreAsciiCase(entry, mark) != std::string_view::npos;
  });
}

}  // namespace lumora::net
