// LUMORA_MCP_TEST_PORTS moves the agent socket's ports for tests: "FIRST-LAST", "0-0" for any
// free port.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/core/model/environment.h"

namespace lumora::facade {

inline constexpr char kMcpTestPortsVariable[] = "LUMORA_MCP_TEST_PORTS";

// The first port and how many follow it; none when unset or not a range.
std::optional<std::pair<std::uint16_t, int>> McpTestPorts(const core::EnvironmentReader& env);

}  // namespace lumora::facade
