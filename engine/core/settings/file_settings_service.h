// The engine's settings file: one JSON object of string members, held in memory as a map and
// written back whole, through a ".tmp" sibling and a rename, before every changing call returns.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/runtime/task.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class FileSettingsService final : public ISettingsService {
 public:
  using Sleeper = std::function<void(Duration)>;
  static constexpr int kReadAttempts = 5;
  static constexpr auto kReadRetryDelay = std::chrono::milliseconds(250);

  // Loads the file. A missing file is an empty store; an unparsable one is traced, kept as
  // ".bak" (see PreserveBadFile) and replaced by an empty store; a file that stays unreadable
  // after five attempts, or any error other than an I/O error, is thrown. `sleep` waits between
  // attempts (tests pass one that does not sleep).
  explicit FileSettingsService(std::filesystem::path path, Sleeper sleep = {});
  ~FileSettingsService() override;
  FileSettingsService(const FileSettingsService&) = delete;
  FileSettingsService& operator=(const FileSettingsService&) = delete;

  std::optional<std::string> GetText(std::string_view key) override;
  void SetText(std::string_view key, std::string_view text) override;
  // Every entry in the map first, then one write.
  void SetTexts(const std::vector<TextEntry>& entries) override;
  void Delete(std::string_view key) override;
  void Flush() override;
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override;

  // Applies `rewrite` to every key and value in one locked pass; writes once if anything
  // changed. A key rewritten onto an existing key keeps the existing value.
  void RewriteAll(const std::function<std::string(std::string_view)>& rewrite);
  // Writes any pending change; the destructor does this too.
  void Dispose();

  const std::filesystem::path& Path() const { return path_; }

 private:
  void Load(const Sleeper& sleep);
  void PreserveBadFile(const std::string& content);
  void ChangedLocked();
  void WriteLocked();

  std::filesystem::path path_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  bool dirty_ = false;
  bool disposed_ = false;
};

}  // namespace lumora::core
