// The log functions of the C interface: the app writes lines into the engine's log, queries it
// as JSON for its log viewer and exports the files as one ZIP archive.
#include <algorithm>
#include <cstdint>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_archive.h"
#include "engine/core/log/log_exports.h"
#include "engine/core/log/log_reader.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::core::LogLevel;

namespace {

// The facade starts the log; a failed construction that got as far as the log still lets the
// app write and read it.
void EnsureLogStarted() { NativeEngine::TryProcess(); }

}  // namespace

extern "C" {

void lm_log_write(int32_t level, const char* category, const char* message) {
  Guard::Run(guard_name::lm_log_write, [=] {
    const std::string_view text = TextIn(message);
    if (text.empty()) return;
    EnsureLogStarted();
    const LogLevel as = level >= 0 && level <= 3 ? static_cast<LogLevel>(level) : LogLevel::kInfo;
    lumora::core::AppLog::Write(as, category == nullptr ? "app" : std::string_view(category), text);
  });
}

char* lm_logs_query(const char* filter, int32_t minimum_level) {
  return Guard::Value<char*>(
      guard_name::lm_logs_query,
      [=] {
        EnsureLogStarted();
        const auto level = static_cast<LogLevel>(std::clamp(minimum_level, 0, 3));
        return CopyOut(lumora::core::LogExports::ToJson(
            lumora::core::LogReader::Query(TextIn(filter), level)));
      },
      nullptr);
}

int32_t lm_logs_export(const char* destination) {
  return Guard::Value<int32_t>(
      guard_name::lm_logs_export,
      [=] {
        const std::string_view path = TextIn(destination);
        if (path.empty()) return 0;
        EnsureLogStarted();
        return lumora::core::LogArchive::Export(std::filesystem::path(path)) ? 1 : 0;
      },
      0);
}

}  // extern "C"
