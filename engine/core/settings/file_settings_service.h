// The engine's settings file: one JSON object of string members, held in memory as a map. A change
// updates the map under a short lock and marks it unsaved; one writer thread saves a snapshot of
// the whole map outside that lock, through a ".tmp" sibling and a rename, so reads and changes
// never wait for the disk. Changes made during a save go into the next one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/fd/durable_file.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/settings/settings_document.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class FileSettingsService final : public ISettingsService {
 public:
  using Sleeper = std::function<void(Duration)>;
  static constexpr int kReadAttempts = 5;
  static constexpr auto kReadRetryDelay = std::chrono::milliseconds(250);
  // How long a coalesced change may wait for the save that takes it.
  static constexpr auto kCoalesceDelay = std::chrono::seconds(1);
  // A save that takes longer is written to the log, once.
  static constexpr auto kSlowSave = std::chrono::seconds(1);

  struct Options {
    // Waits between read attempts (tests pass one that does not sleep).
    Sleeper sleep;
    // Sees each disk step of every save (benchmarks count them, tests stall them).
    base::DurableStepHook durable_hook;
  };

  // Loads the file. A missing file is an empty store; an unparsable one keeps the complete
  // entries before its first fault, is logged as a warning and kept as ".bak" (see
  // PreserveBadFile); a file that stays unreadable after five attempts, or any error other than
  // an I/O error, is thrown.
  // The clock times the coalescing delay and measures saves; it must outlive the service.
  FileSettingsService(std::filesystem::path path, IClock& clock, Options options = {});
  // Saves whatever is pending and joins the writer.
  ~FileSettingsService() override;
  FileSettingsService(const FileSettingsService&) = delete;
  FileSettingsService& operator=(const FileSettingsService&) = delete;

  std::optional<std::string> GetText(std::string_view key) override;
  // Each change wakes the writer at once, unless it is a coalesced batch: that one is saved at
  // the latest kCoalesceDelay later, or with the next change that is not.
  void SetText(std::string_view key, std::string_view text) override;
  void SetTexts(const std::vector<TextEntry>& entries) override;
  void Apply(const Batch& batch) override;
  void Delete(std::string_view key) override;
  std::vector<std::string> KeysWithPrefix(std::string_view prefix) override;
  // Saves every change made before the call, on the calling thread after any save that is
  // running, and returns once it is on disk. A failed save is thrown and stays pending: the next
  // change or Flush tries again.
  void Flush() override;
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override;

  // Applies `rewrite` to every key and value in one locked pass; one change if anything
  // changed. A key rewritten onto an existing key keeps the existing value.
  void RewriteAll(const std::function<std::string(std::string_view)>& rewrite);
  // Stops the writer and saves any pending change; the destructor does this too. Later changes
  // are saved on the changing thread.
  void Dispose();

  const std::filesystem::path& Path() const { return path_; }

 private:
  struct State;

  void Load(const Sleeper& sleep);
  void PreserveBadFile(const std::string& content);
  // Counts a change made under the lock and asks the writer for its save; true when the caller
  // must save it itself once the lock is released (the store is disposed).
  bool ChangedLocked(bool coalesce);
  void WriterLoop();
  // One save of the newest snapshot if anything is unsaved; one save at a time.
  void Save();

  std::filesystem::path path_;
  IClock& clock_;
  base::DurableStepHook durable_hook_;
  std::shared_ptr<State> state_;  // shared with the coalescing timer
  std::thread writer_;            // started by the first change
};

}  // namespace lumora::core
