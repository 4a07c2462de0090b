// NativeLib's wrappers of the backend telemetry, error-report and feedback families.
#include "app/engine/native_lib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {
namespace {}  // namespace

// Passes telemetry set-up, feedback and crash reports to the engine, doing nothing or returning a
// neutral value when no engine is loaded or the function is missing. The plain wrappers check the
// thread, encode their texts as UTF-8 and call at once. The two Entry methods check the thread
// only while handing out a callable, which holds copied function pointers, runs later without this
// object and needs the engine library to stay loaded.
void NativeLib::orvexConfigure(int32_t platform, const QString& language, const QString& osVersion,
                               const QString& deviceModel, const QString& deviceModelId,
                               const QString& deviceArch) const {
  if (!loaded_ || table_.lm_orvex_configure == nullptr) return;
  checkThread("orvexConfigure");
  // All five texts have the same type, so the compiler would not notice a swap; the order has to
  // match the engine's parameters.
  const Utf8 a(language), b(osVersion), c(deviceModel), d(deviceModelId), e(deviceArch);
  table_.lm_orvex_configure(platform, a, b, c, d, e);
}

void NativeLib::sentryInit(const QString& osRawDescription) const {
  if (!loaded_ || table_.lm_sentry_init == nullptr) return;
  checkThread("sentryInit");
  table_.lm_sentry_init(Utf8(osRawDescription));
}

void NativeLib::feedbackSend(const QString& email, const QString& comments,
                             const QString& data) const {
  if (!loaded_ || table_.lm_feedback_send == nullptr) return;
  checkThread("feedbackSend");
  const Utf8 a(email), b(comments), c(data);
  table_.lm_feedback_send(a, b, c);
}

// False means an address the engine rejects or no engine to ask.
bool NativeLib::feedbackEmailValid(const QString& text) const {
  if (!loaded_ || table_.lm_feedback_email_valid == nullptr) return false;
  checkThread("feedbackEmailValid");
  return table_.lm_feedback_email_valid(Utf8(text)) != 0;
}

std::optional<NativeLib::CrashCapture> NativeLib::sentryCaptureCrashEntry() const {
  const auto capture = table_.lm_sentry_capture_crash;
  const auto release = table_.lm_string_free;
  // Without lm_string_free the returned id could not be released, so no callable is offered.
  if (!loaded_ || capture == nullptr || release == nullptr) return std::nullopt;
  checkThread("sentryCaptureCrashEntry");
  return CrashCapture(
      [capture, release](const QString& title, const QString& reason, const QString& detail) {
        const Utf8 a(title), b(reason), c(detail);
        char* id = capture(a, b, c);
        // A null id is not passed to release; the caller gets empty text.
        if (id == nullptr) return QString();
        QString out = QString::fromUtf8(id);
        release(id);
        return out;
      });
}

std::optional<NativeLib::CrashWasReported> NativeLib::sentryCrashWasReportedEntry() const {
  const auto reported = table_.lm_sentry_crash_was_reported;
  if (!loaded_ || reported == nullptr) return std::nullopt;
  checkThread("sentryCrashWasReportedEntry");
  return CrashWasReported([reported](int32_t pid, std::chrono::system_clock::time_point begin,
                                     std::chrono::system_clock::time_point end) {
    using std::chrono::seconds;
    // Begin rounded down and end up, so the window never shrinks.
    const int64_t from = std::chrono::floor<seconds>(begin.time_since_epoch()).count();
    // With times of 10.7 s and 12.2 s the engine is asked about 10 to 13.
    const int64_t to = std::chrono::ceil<seconds>(end.time_since_epoch()).count();
    // Only 1 counts as reported; any other answer, negative ones included, reads as not reported.
    return reported(pid, from, to) == 1;
  });
}

}  // namespace lumora::app
