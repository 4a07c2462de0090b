// The JSON text of a log query, as the app's log viewer reads it.
#pragma once

#include <string>

#include "engine/core/log/log_reader.h"

namespace lumora::core {

struct LogExports {
  // {"total":N,"entries":[{"time","level","thread","category","subcategory","message","text",
  // "file"}, ...]} compact, entries newest first.
  static std::string ToJson(const LogQueryResult& result);
};

}  // namespace lumora::core
