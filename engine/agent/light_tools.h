// The nine tools the engine offers agents, compiled from the catalogue the bridge also serves, so
// the two lists never drift.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::agent {

struct McpToolDefinition {
  std::string Id;
  std::string Name;
  std::string Description;
  std::optional<bool> ReadOnlyHint;
  std::optional<bool> DestructiveHint;
  std::optional<bool> IdempotentHint;
  std::optional<bool> OpenWorldHint;
  std::string InputSchemaJson;
  bool LongRunning = false;

  friend bool operator==(const McpToolDefinition&, const McpToolDefinition&) = default;
};

class LightTools {
 public:
  // Built once on first use, in listing order.
  static const std::vector<McpToolDefinition>& All();
  // False for an id not in the table.
  static bool IsLongRunning(std::string_view id);
};

}  // namespace lumora::agent
