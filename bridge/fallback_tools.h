// The tool list the bridge starts with, so that the agent sees the real tools before the bridge
// has reached the engine. Built once from the shared tool catalogue.
#pragma once

#include "bridge/tool_definition.h"

namespace lumora::bridge {

class FallbackTools {
 public:
  static const ToolListPtr& List();
};

}  // namespace lumora::bridge
