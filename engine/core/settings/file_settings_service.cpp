#include "engine/core/settings/file_settings_service.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "engine/base/fd/durable_file.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/base/text/utf8.h"
#include "engine/core/log/trace.h"
#include "engine/core/settings/credential_key.h"

namespace lumora::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTag = "[FileSettingsService] ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Denied access is a lasting condition, not a passing I/O error worth retrying.
bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

// The file read as UTF-8 text: a byte that is no UTF-8 (another tool's write, a disk fault)
// becomes U+FFFD in its value instead of making the whole file unreadable.
std::string DecodeText(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text::SanitizeUtf8(text);
}

// The settings map of a file's text; JsonError when it is not one JSON object of strings.
std::map<std::string, std::string, std::less<>> ParseSettings(std::string_view text) {
  const boost::json::value doc = json::Parse(DecodeText(text));
  std::map<std::string, std::string, std::less<>> out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) {
    throw json::JsonError(
        fmt::format("the settings file holds {}, not an object", json::KindName(doc)));
  }
  for (const auto& member : doc.get_object()) {
    if (!member.value().is_string()) {
      throw json::JsonError(fmt::format("the member '{}' is {}, not a string",
                                        std::string_view(member.key()),
                                        json::KindName(member.value())));
    }
    out.insert_or_assign(std::string(member.key()), std::string(member.value().get_string()));
  }
  return out;
}

// True when the text is a JSON object with members: data a user would want back.
bool HoldsReadableSettings(std::string_view text) {
  try {
    const boost::json::value doc = json::Parse(DecodeText(text));
    return doc.is_object() && !doc.get_object().empty();
  } catch (const json::JsonError&) {
    return false;
  }
}

}  // namespace

FileSettingsService::FileSettingsService(fs::path path, Sleeper sleep) : path_(std::move(path)) {
  if (!sleep) sleep = [](Duration d) { std::this_thread::sleep_for(d); };
  Load(sleep);
}

FileSettingsService::~FileSettingsService() {
  try {
    Dispose();
  } catch (const std::exception& e) {
    Trace::WriteLine(
        fmt::format("{}'{}' could not be written on close: {}", kTag, path_.string(), e.what()));
  }
}

void FileSettingsService::Load(const Sleeper& sleep) {
  for (int attempt = 1;; ++attempt) {
    std::optional<std::string> content;
    try {
      content = base::ReadWholeFile(path_);
    } catch (const std::system_error& e) {
      if (IsAccessError(e.code().value()) || attempt >= kReadAttempts) throw;
      Trace::WriteLine(fmt::format("{}'{}' unreadable (attempt {}/{}): {}", kTag, path_.string(),
                                   attempt, kReadAttempts, e.what()));
      sleep(kReadRetryDelay);
      continue;
    }
    if (!content) return;  // no file: an empty store until the first change
    try {
      values_ = ParseSettings(*content);
    } catch (const json::JsonError& e) {
      Trace::WriteLine(fmt::format("{}'{}' could not be parsed and has been reset: {}", kTag,
                                   path_.string(), e.what()));
      values_.clear();
      PreserveBadFile(*content);
    }
    return;
  }
}

void FileSettingsService::PreserveBadFile(const std::string& content) {
  const fs::path copy(path_.string() + ".bak");
  try {
    const std::optional<std::string> existing = base::ReadWholeFile(copy);
    if (content.empty() && existing && !existing->empty()) {
      Trace::WriteLine(fmt::format(
          "{}'{}' is empty, so '{}' has been left as it was \u2014 it holds more than this "
          "file does.",
          kTag, path_.string(), copy.string()));
      return;
    }
    // A copy that still reads as settings is the user's last good data: a second bad file must
    // not take its place.
    if (existing && HoldsReadableSettings(*existing)) {
      Trace::WriteLine(fmt::format(
          "{}'{}' has been left as it was \u2014 it holds the last settings that could be read.",
          kTag, copy.string()));
      return;
    }
    base::ReplaceFileDurably(copy, content);
  } catch (const std::exception& e) {
    Trace::WriteLine(fmt::format("{}could not preserve '{}': {}", kTag, path_.string(), e.what()));
  }
}

std::optional<std::string> FileSettingsService::GetText(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FileSettingsService::SetText(std::string_view key, std::string_view text) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::string(text));
  ChangedLocked();
}

void FileSettingsService::SetTexts(const std::vector<TextEntry>& entries) {
  if (entries.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [key, text] : entries) values_.insert_or_assign(key, text);
  ChangedLocked();
}

void FileSettingsService::Delete(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  ChangedLocked();
}

void FileSettingsService::Flush() {
  std::lock_guard lock(mutex_);
  WriteLocked();
}

void FileSettingsService::ReportUnconvertible(std::string_view key, std::string_view text,
                                              std::string_view type_name, std::string_view reason) {
  const std::string shown = NamesCredential(key) ? "(hidden)" : fmt::format("'{}'", text);
  Trace::WriteLine(fmt::format("{}'{}' = {} is not a {}, using the default: {}", kTag, key, shown,
                               type_name, reason));
}

void FileSettingsService::RewriteAll(const std::function<std::string(std::string_view)>& rewrite) {
  std::lock_guard lock(mutex_);
  const std::vector<std::pair<std::string, std::string>> snapshot(values_.begin(), values_.end());
  bool changed = false;
  for (const auto& [key, value] : snapshot) {
    std::string new_key = rewrite(key);
    std::string new_value = rewrite(value);
    if (new_key == key && new_value == value) continue;
    changed = true;
    if (new_key != key) {
      values_.erase(key);
      if (values_.contains(new_key)) continue;  // the existing value wins
    }
    values_.insert_or_assign(std::move(new_key), std::move(new_value));
  }
  if (changed) ChangedLocked();
}

void FileSettingsService::Dispose() {
  std::lock_guard lock(mutex_);
  if (disposed_) return;
  disposed_ = true;
  WriteLocked();
}

void FileSettingsService::ChangedLocked() {
  dirty_ = true;
  WriteLocked();
}

void FileSettingsService::WriteLocked() {
  if (!dirty_) return;
  json::JsonWriter writer(json::JsonWriter::Options{.indented = true});
  writer.BeginObject();
  for (const auto& [key, value] : values_) writer.Key(key).String(value);
  writer.EndObject();
  base::ReplaceFileDurably(path_, writer.Take());
  dirty_ = false;
}

}  // namespace lumora::core
