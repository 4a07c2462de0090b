// The documents the backend client exchanges for the app-session check-in and user feedback, the
// result of a posted request, and the release-note documents (described, never sent or read).
// Members are written in the order listed, null for an absent value unless marked omittable.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/fields_form.h"
#include "engine/telemetry/orvex_time.h"

namespace lumora::telemetry {

struct OrvexAppSessionInfo_InstancePayload {
  std::optional<std::string> device_model;
  std::optional<std::string> device_arch;
  std::optional<std::string> os_version;
  std::optional<std::string> device_model_id;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("device_model", r.device_model);
    visit("device_arch", r.device_arch);
    visit("os_version", r.os_version);
    visit("device_model_id", r.device_model_id);
  };
  friend bool operator==(const OrvexAppSessionInfo_InstancePayload&,
                         const OrvexAppSessionInfo_InstancePayload&) = default;
};

struct OrvexAppSessionInfo_ConsentPayload {
  bool allow_usage_reporting = false;
  bool allow_error_reporting = false;
  OrvexTime date_submitted;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("allow_usage_reporting", r.allow_usage_reporting);
    visit("allow_error_reporting", r.allow_error_reporting);
    visit("date_submitted", r.date_submitted);
  };
  friend bool operator==(const OrvexAppSessionInfo_ConsentPayload&,
                         const OrvexAppSessionInfo_ConsentPayload&) = default;
};

// The check-in body.
struct OrvexAppSessionInfo {
  OrvexAppSessionInfo_InstancePayload instance_payload;
  OrvexAppSessionInfo_ConsentPayload consent_payload;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("instance_payload", r.instance_payload);
    visit("consent_payload", r.consent_payload);
  };
  friend bool operator==(const OrvexAppSessionInfo&, const OrvexAppSessionInfo&) = default;
};

// The check-in answer; read only.
struct OrvexAppSessionResponse {
  std::optional<std::string> instance;
  boost::json::value config;  // kept as it came, unused

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("instance", r.instance);
    visit("config", r.config);
  };
};

// Where the feedback's attachment is announced once uploaded; not part of any document.
struct FeedbackAttachmentTarget {
  std::string uri;
  std::string user_agent;
  std::string instance_id;

  friend bool operator==(const FeedbackAttachmentTarget&,
                         const FeedbackAttachmentTarget&) = default;
};

// The feedback body. "id" and "object" stay in the engine; "sentry_event_id" is left out when
// there is none.
struct OrvexAppFeedbackInfo {
  static constexpr std::size_t kMaxDataLength = 4096;  // UTF-16 code units
  static constexpr char kObject[] = "app_feedback";

  std::optional<std::string> user_email;
  std::optional<std::string> comments;
  std::optional<std::string> data;
  std::string source = "ad_hoc";
  std::optional<std::string> sentry_event_id;
  json::Guid id = NewRandomGuid();
  std::string object = kObject;

  OrvexAppFeedbackInfo() = default;
  OrvexAppFeedbackInfo(std::optional<std::string> user_email, std::optional<std::string> comments,
                       std::optional<std::string> data = std::nullopt,
                       std::string source = "ad_hoc",
                       std::optional<std::string> sentry_event_id = std::nullopt);

  // The record of a report: a blank or all-zero event id is none; any other id leads the data
  // with "Sentry event ID: <id>" and a line feed; the data is cut to kMaxDataLength.
  static OrvexAppFeedbackInfo Create(std::string_view user_email, std::string_view comments,
                                     std::string_view data, bool is_error,
                                     std::string_view sentry_event_id);

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("user_email", r.user_email);
    visit("comments", r.comments);
    visit("data", r.data);
    visit("source", r.source);
    visit(json::Omittable{"sentry_event_id"}, r.sentry_event_id);
  };
  friend bool operator==(const OrvexAppFeedbackInfo&, const OrvexAppFeedbackInfo&) = default;
};

// The feedback answer, with the attachment target the client fills in after reading.
struct OrvexAppFeedbackResponse {
  std::optional<std::string> id;
  std::optional<std::string> attachments_upload_url;
  std::optional<FeedbackAttachmentTarget> attachment_target;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("id", r.id);
    visit("attachments_upload_url", r.attachments_upload_url);
  };
  friend bool operator==(const OrvexAppFeedbackResponse&,
                         const OrvexAppFeedbackResponse&) = default;
};

struct OrvexAppFeedbackAttachmentUpdate {
  bool has_attachments = true;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("has_attachments", r.has_attachments);
  };
  friend bool operator==(const OrvexAppFeedbackAttachmentUpdate&,
                         const OrvexAppFeedbackAttachmentUpdate&) = default;
};

// The result of one posted request: its status and whole body, whatever the status.
struct OrvexRequestResponse {
  int status_code = 0;
  std::optional<std::string> content;

  bool IsSuccess() const { return status_code >= 200 && status_code <= 299; }
  friend bool operator==(const OrvexRequestResponse&, const OrvexRequestResponse&) = default;
};

// ---- Release notes: described for the backend's documents, built and read by nothing ----

struct OrvexAppUpdateReleasesRequest {
  std::string app;
  std::string os;
  std::optional<std::int32_t> limit;
  std::optional<std::string> after_version;
  std::optional<std::string> before_version;
  std::optional<OrvexTime> released_after;
  std::optional<OrvexTime> released_before;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("app", r.app);
    visit("os", r.os);
    visit("limit", r.limit);
    visit("after_version", r.after_version);
    visit("before_version", r.before_version);
    visit("released_after", r.released_after);
    visit("released_before", r.released_before);
  };
};

struct OrvexAppUpdateVersionInfo {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
  std::int32_t build = 0;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("major", r.major);
    visit("minor", r.minor);
    visit("patch", r.patch);
    visit("build", r.build);
  };
};

struct OrvexAppUpdateNotesInfo {
  std::int32_t features = 0;
  std::int32_t fixes = 0;
  std::int32_t improvements = 0;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("features", r.features);
    visit("fixes", r.fixes);
    visit("improvements", r.improvements);
  };
};

struct OrvexAppUpdateReleaseNoteItem {
  std::string app;
  std::string version;
  OrvexAppUpdateVersionInfo version_info;
  std::string notes;
  OrvexAppUpdateNotesInfo notes_info;
  std::vector<std::string> platforms;
  OrvexTime date_released;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("app", r.app);
    visit("version", r.version);
    visit("version_info", r.version_info);
    visit("notes", r.notes);
    visit("notes_info", r.notes_info);
    visit("platforms", r.platforms);
    visit("date_released", r.date_released);
  };
};

struct OrvexAppUpdateReleasesInfo {
  std::string objectType;
  std::vector<OrvexAppUpdateReleaseNoteItem> items;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("object", r.objectType);
    visit("items", r.items);
  };
};

}  // namespace lumora::telemetry
