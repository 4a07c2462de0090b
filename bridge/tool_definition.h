// A tool as the bridge keeps it: made from the built-in list or from the engine's tool list, and
// never changed once made, so lists of them are shared between tasks without a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/json_value.h"

namespace lumora::bridge {

struct ToolDefinition {
  std::string id;    // the engine's identifier, sent as "toolId"
  std::string name;  // the name under which the agent sees and calls the tool
  std::string description;
  std::optional<bool> read_only_hint;
  std::optional<bool> destructive_hint;
  std::optional<bool> idempotent_hint;
  std::optional<bool> open_world_hint;
  std::shared_ptr<const json::JsonValue> input_schema;  // an object, or none
};

using ToolList = std::vector<ToolDefinition>;
using ToolListPtr = std::shared_ptr<const ToolList>;

}  // namespace lumora::bridge
