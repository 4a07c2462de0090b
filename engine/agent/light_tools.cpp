/*
 * Copies the shared tool catalogue into owning definitions on first use, then answers both the
 * full listing and the long-running lookup from that one table.
 */
#include "engine/agent/light_tools.h"

#include "engine/base/tools/tool_catalog.h"

namespace lumora::agent {

const std::vector<McpToolDefinition>& LightTools::All() {
  static const std::vector<McpToolDefinition> all = [] {
    std::vector<McpToolDefinition> tools;
    tools.reserve(tools::kToolCatalog.size());
    for (const auto& entry : tools::kToolCatalog) {
      // Filled by position, so the order must follow the fields of McpToolDefinition; two swapped
      // hints would still compile. The entry's name serves as both Id and Name.
      tools.push_back({std::string(entry.name), std::string(entry.name),
                       std::string(entry.description), entry.read_only, entry.destructive,
                       entry.idempotent, entry.open_world, std::string(entry.input_schema),
                       entry.long_running});
    }
    return tools;
  }();
  return all;
}

bool LightTools::IsLongRunning(std::string_view id) {
  for (const auto& tool : All()) {
    if (tool.Id == id) return tool.LongRunning;
  }
  return false;
}

}  // namespace lumora::agent
