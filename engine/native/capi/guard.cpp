#include "engine/native/capi/guard.h"

#include <cstdio>

#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/telemetry/sentry_client.h"

namespace lumora::capi {

std::string Guard::Describe(std::exception_ptr error) { return core::ExceptionText(error); }

void Guard::Report(std::string_view name, std::exception_ptr error) noexcept {
  try {
    std::string line(name);
    line += " failed: ";
    line += Describe(error);
    core::AppLog::Error("seam", line);
    // Nothing is sent while error reporting is not running.
    telemetry::SentrySdk::CaptureException(error, [&name](telemetry::SentryScope& scope) {
      scope.SetTag("seam.export", std::string(name));
    });
  } catch (const std::exception& e) {
    // The log itself failed (out of memory): standard error is all that is left.
    std::fprintf(stderr, "[seam] %.*s failed, and so did its report: %s\n",
                 static_cast<int>(name.size()), name.data(), e.what());
  }
}

}  // namespace lumora::capi
