#include "engine/telemetry/feedback_attachment.h"

#include <cxxabi.h>
#include <sys/utsname.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "engine/base/json/json_form.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/version/engine_version.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/log_archive.h"
#include "engine/core/log/rolling_file_log_sink.h"
#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/telemetry/client_identity.h"

namespace lumora::telemetry {
namespace {

std::string Architecture(const std::string& machine) {
  if (machine == "x86_64" || machine == "amd64") return "X64";
  if (machine == "aarch64" || machine == "arm64") return "Arm64";
  return machine;
}

// "2024-05-06T07:08:09.1234567Z": always seven fraction digits.
std::string SevenDigitTime(core::WallTime now) {
  using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const auto ticks = std::chrono::floor<Tick>(now.time_since_epoch()).count();
  std::int64_t seconds = ticks / 10'000'000;
  std::int64_t fraction = ticks % 10'000'000;
  if (fraction < 0) {
    fraction += 10'000'000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(fraction));
  return text;
}

void NumberOrNull(json::JsonWriter& w, double value) {
  if (std::isfinite(value)) {
    w.Number(value);
  } else {
    w.Null();
  }
}

void TextOrNull(json::JsonWriter& w, const std::optional<std::string>& text) {
  if (text) {
    w.String(*text);
  } else {
    w.Null();
  }
}

// The class's own name: "ElgatoLight" for lumora::lights::ElgatoLight.
std::string ShortTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  name = name.substr(0, name.find('<'));
  const std::size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// "lumora::http::HttpTimeoutError: ..." becomes "HttpTimeoutError: ...".
std::string ShortFailure(std::exception_ptr error) {
  const std::string text = core::ExceptionText(error);
  const std::size_t end = text.find(": ");
  const std::string type = text.substr(0, end);
  const std::size_t colon = type.rfind("::");
  return (colon == std::string::npos ? type : type.substr(colon + 2)) +
         (end == std::string::npos ? std::string() : text.substr(end));
}

[[noreturn]] void ThrowZip(zip_t* archive, const char* what) {
  throw std::runtime_error(std::string(what) + ": " + zip_strerror(archive));
}

void AddBytes(zip_t* archive, const std::string& name, const std::string& bytes) {
  void* data = std::malloc(std::max<std::size_t>(bytes.size(), 1));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, bytes.data(), bytes.size());
  zip_source_t* source = zip_source_buffer(archive, data, bytes.size(), 1);
  if (source == nullptr) {
    std::free(data);
    ThrowZip(archive, "cannot add an entry");
  }
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    ThrowZip(archive, "cannot add an entry");
  }
  if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
    ThrowZip(archive, "cannot set the compression");
  }
}

bool IsUsableUploadAddress(const std::optional<std::string>& address) {
  if (!address || !address->starts_with("https://")) return false;
  const std::string rest = address->substr(8);
  const std::size_t end = rest.find_first_of("/?#");
  const std::string authority = rest.substr(0, end);
  return !authority.empty() && authority.find_first_of(" \t\r\n") == std::string::npos &&
         address->find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

http::HttpClientOptions FeedbackAttachment::UploadClientOptions() {
  http::HttpClientOptions options;
  options.timeout = kUploadTimeout;
  options.follow_redirects = false;
  return options;
}

std::string FeedbackAttachment::AppText(core::WallTime now) {
  utsname names{};
  std::string os = "Linux";
  std::string machine;
  if (::uname(&names) == 0) {
    os = std::string(names.sysname) + " " + names.release + " " + names.version;
    machine = names.machine;
  }
  std::string out;
  out += "Version: " + std::string(base::kEngineVersion) + "\n";
  out += "Platform: " + std::to_string(ClientIdentity::Platform()) + "\n";
  out += "OS: " + os + " (" + Architecture(machine) + ")\n";
  out += "Language: " + ClientIdentity::Language() + "\n";
  out += "Time: " + SevenDigitTime(now) + "\n";
  return out;
}

std::string FeedbackAttachment::LightsJson(const core::LightList& lights) {
  json::JsonWriter w(json::JsonWriter::Options{.indented = true});
  w.BeginArray();
  for (const std::shared_ptr<core::ILight>& light : lights) {
    if (!light) continue;
    w.BeginObject();
    w.Key("id").String(light->Id());
    w.Key("name").String(light->Name());
    w.Key("brand").String(core::ToString(light->Brand()));
    w.Key("model");
    TextOrNull(w, light->Model());
    w.Key("serial");
    TextOrNull(w, light->Serial());
    w.Key("connectivity").String(core::ToString(light->Connectivity()));
    w.Key("availability").String(core::ToString(light->Availability()));
    w.Key("isOn").Bool(light->IsOn());
    w.Key("brightness");
    NumberOrNull(w, light->Brightness());
    const util::Color colour = light->Colour();
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour.R, colour.G, colour.B);
    w.Key("colour").String(hex);
    if (const auto* tunable = dynamic_cast<const core::ITunableWhiteLight*>(light.get())) {
      w.Key("temperature");
      NumberOrNull(w, tunable->Temperature());
      const core::KelvinRange range = tunable->TemperatureRange();
      w.Key("temperatureRange")
          .String(json::FormatNumber(range.Minimum) + "-" + json::FormatNumber(range.Maximum));
    }
    if (const auto* tintable = dynamic_cast<const core::ITintableWhiteLight*>(light.get())) {
      w.Key("tint");
      NumberOrNull(w, tintable->Tint());
    }
    if (const auto* screen = dynamic_cast<const core::IScreenLight*>(light.get())) {
      w.Key("hue");
      NumberOrNull(w, screen->HueDegrees());
    }
    if (const auto* rgbw = dynamic_cast<const core::IRgbwLight*>(light.get())) {
      w.Key("rgbw").String(rgbw->Rgbw().ToString());
    }
    const core::ILight& object = *light;
    w.Key("type").String(ShortTypeName(typeid(object)));
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

std::vector<std::filesystem::path> FeedbackAttachment::ChosenLogs(
    const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::uintmax_t total = 0;
  for (const std::filesystem::path& file : core::RollingFileLogSink::NewestFirst(folder)) {
    const std::uintmax_t size = std::filesystem::file_size(file);
    // The sum stays below the limit: 5, 2 and 1 MiB take only the first two.
    if (total + size >= kMaxLogBytes) break;
    total += size;
    out.push_back(file);
  }
  return out;
}

std::string FeedbackAttachment::Build(const core::LightList& lights,
                                      const std::optional<std::filesystem::path>& log_folder,
                                      core::WallTime now) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("cannot create the archive buffer");
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> target_guard(target, zip_source_free);
  zip_source_keep(target);  // survives zip_close so that the bytes can be read back
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("cannot open the archive: " + message);
  }
  try {
    AddBytes(archive, "app.txt", AppText(now));
    AddBytes(archive, "lights.json", LightsJson(lights));
    if (log_folder) {
      for (const std::filesystem::path& file : ChosenLogs(*log_folder)) {
        core::LogArchive::AddFile(archive, file, "logs/" + file.filename().string());
      }
    }
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  if (zip_close(archive) != 0) {
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot finish the archive: " + message);
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
    throw std::runtime_error("cannot read the finished archive");
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    throw std::runtime_error("cannot read the finished archive");
  }
  return bytes;
}

core::Task<void> FeedbackAttachment::TryUploadAsync(OrvexAppFeedbackResponse response,
                                                    core::LightList lights,
                                                    std::shared_ptr<http::IHttpClient> client,
                                                    core::Executor blocking, core::IClock& clock,
                                                    core::CancellationToken token) {
  if (!IsUsableUploadAddress(response.attachments_upload_url)) {
    core::AppLog::Warning(kCategory, "no usable attachment URL; feedback sent without logs");
    co_return;
  }
  const std::string id = response.id.value_or("");
  std::exception_ptr failure;
  try {
    std::string archive = co_await core::RunOn(blocking, [&lights, &clock] {
      core::AppLog::Flush(std::chrono::seconds(1));
      return Build(lights, core::AppLog::Folder(), clock.WallNow());
    });
    const std::size_t length = archive.size();
    http::HttpRequest put;
    put.method = "PUT";
    put.url = *response.attachments_upload_url;
    put.body = std::move(archive);
    const http::HttpResponse uploaded = co_await client->SendAsync(std::move(put), token);
    if (!uploaded.IsSuccess()) {
      core::AppLog::Warning(kCategory, "attachment refused: " + std::to_string(uploaded.status) +
                                           " " + uploaded.reason);
      co_return;
    }
    core::AppLog::Info(kCategory, "uploaded a " + std::to_string(length) + "-byte attachment");
    if (!response.attachment_target) {
      core::AppLog::Warning(kCategory, "no attachment update URL for feedback " + id);
      co_return;
    }
    http::HttpRequest update;
    update.method = "POST";
    update.url = response.attachment_target->uri;
    update.headers = {{"User-Agent", response.attachment_target->user_agent},
                      {"Qf-Instance", response.attachment_target->instance_id},
                      {"Content-Type", "application/json; charset=utf-8"}};
    update.body = json::ToJson(OrvexAppFeedbackAttachmentUpdate{});
    const http::HttpResponse recorded = co_await client->SendAsync(std::move(update), token);
    if (!recorded.IsSuccess()) {
      core::AppLog::Warning(kCategory, "Orvex did not record the attachment for feedback " + id +
                                           ": HTTP " + std::to_string(recorded.status));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::AppLog::Warning(kCategory, "attachment upload failed: " + ShortFailure(failure));
  }
}

}  // namespace lumora::telemetry
