/*
 * Parses a port range from the given environment reader into a first port and a count, or into
 * nothing.
 */
#include "engine/facade/mcp_test_ports.h"

#include <charconv>
#include <string>
#include <system_error>

namespace lumora::facade {

std::optional<std::pair<std::uint16_t, int>> McpTestPorts(const core::EnvironmentReader& env) {
  const auto text = env(kMcpTestPortsVariable);
  if (!text) return std::nullopt;
  const auto dash = text->find('-');
  if (dash == std::string::npos) return std::nullopt;
  int first = 0;
  int last = 0;
  // With a leading dash this span is empty, so from_chars reports an error and the text is
  // refused.
  const auto a = std::from_chars(text->data(), text->data() + dash, first);
  const auto b = std::from_chars(text->data() + dash + 1, text->data() + text->size(), last);
  // "0-0" is any free port.
  if (a.ec != std::errc() || b.ec != std::errc() || first < 0 || last < first || last > 65535 ||
      (first == 0 && last != 0)) {
    return std::nullopt;
  }
  // Both ends count: "28200-28204" gives 28200 and 5, "0-0" gives 0 and 1.
  return std::pair{static_cast<std::uint16_t>(first), last - first + 1};
}

}  // namespace lumora::facade
