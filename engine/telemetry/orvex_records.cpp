#include "engine/telemetry/orvex_records.h"

#include <utility>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/utf16_units.h"

namespace lumora::telemetry {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// The GUID forms people write: hyphenated, 32 bare digits, either in braces or parentheses.
bool IsAllZeroGuid(std::string_view text) {
  text = Trimmed(text);
  if (text.size() >= 2 && ((text.front() == '{' && text.back() == '}') ||
                           (text.front() == '(' && text.back() == ')'))) {
    text = text.substr(1, text.size() - 2);
  }
  std::string hyphenated(text);
  if (text.size() == 32) {
    hyphenated = std::string(text.substr(0, 8)) + "-" + std::string(text.substr(8, 4)) + "-" +
                 std::string(text.substr(12, 4)) + "-" + std::string(text.substr(16, 4)) + "-" +
                 std::string(text.substr(20));
  }
  const std::optional<json::Guid> guid = json::Guid::Parse(hyphenated);
  return guid && *guid == json::Guid{};
}

}  // namespace

OrvexAppFeedbackInfo::OrvexAppFeedbackInfo(std::optional<std::string> user_email_in,
                                           std::optional<std::string> comments_in,
                                           std::optional<std::string> data_in,
                                           std::string source_in,
                                           std::optional<std::string> sentry_event_id_in)
    : user_email(std::move(user_email_in)),
      comments(std::move(comments_in)),
      data(std::move(data_in)),
      source(std::move(source_in)),
      sentry_event_id(std::move(sentry_event_id_in)) {}

OrvexAppFeedbackInfo OrvexAppFeedbackInfo::Create(std::string_view user_email,
                                                  std::string_view comments, std::string_view data,
                                                  bool is_error, std::string_view sentry_event_id) {
  std::optional<std::string> event_id;
  std::string body(data);
  if (!text::IsAsciiBlank(sentry_event_id) && !IsAllZeroGuid(sentry_event_id)) {
    event_id = std::string(sentry_event_id);
    body = "Sentry event ID: " + *event_id + "\n" + body;
  }
  return OrvexAppFeedbackInfo(std::string(user_email), std::string(comments),
                              text::CutToUtf16Units(std::move(body), kMaxDataLength),
                              is_error ? "error" : "ad_hoc", std::move(event_id));
}

}  // namespace lumora::telemetry
