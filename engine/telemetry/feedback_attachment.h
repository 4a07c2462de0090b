// The archive added to a feedback that includes logs: app information, the present lights and
// the newest log files, built in memory, PUT to the address the backend returned, and then
// announced to the backend. Outcomes reach only the engine log ("feedback").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"
#include "engine/net/http/http_client_factory.h"
#include "engine/telemetry/orvex_records.h"

namespace lumora::telemetry {

class FeedbackAttachment {
 public:
  static constexpr char kCategory[] = "feedback";
  static constexpr std::uintmax_t kMaxLogBytes = 8 * 1024 * 1024;
  static constexpr core::Duration kUploadTimeout = std::chrono::seconds(60);

  // The upload client's options: no redirects, 60 s per request (cookies are never kept).
  static http::HttpClientOptions UploadClientOptions();

  // Never fails. The archive is built on `blocking` after the log was flushed (1 s at most);
  // `clock` gives app.txt its time and must outlive the task; the token ends the requests.
  static core::Task<void> TryUploadAsync(OrvexAppFeedbackResponse response, core::LightList lights,
                                         std::shared_ptr<http::IHttpClient> client,
                                         core::Executor blocking, core::IClock& clock,
                                         core::CancellationToken token = {});

  // The ZIP: "app.txt", "lights.json", then "logs/" + name for each chosen log file.
  static std::string Build(const core::LightList& lights,
                           const std::optional<std::filesystem::path>& log_folder,
                           core::WallTime now);
  static std::string AppText(core::WallTime now);
  static std::string LightsJson(const core::LightList& lights);
  // Newest first while the sizes so far stay below kMaxLogBytes; the first file that would reach
  // it ends the choice.
  static std::vector<std::filesystem::path> ChosenLogs(const std::filesystem::path& folder);
};

}  // namespace lumora::telemetry
