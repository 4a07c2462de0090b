/*
 * Converts the shared catalogue into a tool list on the first call to List and hands out that same
 * list from then on.
 */
#include "bridge/fallback_tools.h"

#include "engine/base/tools/tool_catalog.h"

namespace lumora::bridge {

const ToolListPtr& FallbackTools::List() {
  // Initialisation of a local static runs once even when threads race to it; if parsing a schema
  // throws, the next call starts over.
  static const ToolListPtr list = [] {
    auto tools = std::make_shared<ToolList>();
    for (const auto& entry : tools::kToolCatalog) {
      ToolDefinition tool;
      tool.id = std::string(entry.name);
      tool.name = std::string(entry.name);
      tool.description = std::string(entry.description);
      tool.read_only_hint = entry.read_only;
      tool.destructive_hint = entry.destructive;
      tool.idempotent_hint = entry.idempotent;
      tool.open_world_hint = entry.open_world;
      tool.input_schema =
          std::make_shared<const json::JsonValue>(json::JsonValue::Parse(entry.input_schema));
      tools->push_back(std::move(tool));
    }
    return ToolListPtr(std::move(tools));
  }();
  return list;
}

}  // namespace lumora::bridge
