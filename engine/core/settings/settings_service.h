// The engine's settings as every component sees them: string keys to string values, with typed
// reads and writes whose text forms are the same for every store. A store implements the five
// raw operations (and may store a batch of changes at once); the typed calls are built on them
// here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::core {

class ISettingsService {
 public:
  virtual ~ISettingsService() = default;

  // The stored value converted to the type, or the default when the key is absent or its text
  // does not convert (the store is told, and traces it).
  bool Get(std::string_view key, bool default_value);
  std::int32_t Get(std::string_view key, std::int32_t default_value);
  std::int64_t Get(std::string_view key, std::int64_t default_value);
  std::uint32_t Get(std::string_view key, std::uint32_t default_value);
  double Get(std::string_view key, double default_value);
  std::string Get(std::string_view key, std::string_view default_value);
  // Without it a string literal would pick the Boolean overload.
  std::string Get(std::string_view key, const char* default_value) {
    return Get(key, std::string_view(default_value == nullptr ? "" : default_value));
  }

  // Stores the value's text under the key, replacing any old value; a change even when equal.
  void Set(std::string_view key, bool value);
  void Set(std::string_view key, std::int32_t value);
  void Set(std::string_view key, std::int64_t value);
  void Set(std::string_view key, std::uint32_t value);
  void Set(std::string_view key, double value);
  void Set(std::string_view key, std::string_view value);
  // A null string is stored as "".
  void Set(std::string_view key, const char* value) {
    Set(key, std::string_view(value == nullptr ? "" : value));
  }

  // A key and the text to store under it.
  using TextEntry = std::pair<std::string, std::string>;

  // Several changes that belong together: a store that writes a file has all of them on disk or
  // none. Keys are removed after the texts are stored.
  struct Batch {
    std::vector<TextEntry> set;
    std::vector<std::string> remove;
    // Values derived from what happened (usage counts, a light's last written state) rather than
    // set by the user: a file store may write them up to about a second later, together with
    // other changes, instead of at once.
    bool coalesce = false;
  };

  // The raw operations of a store.
  virtual std::optional<std::string> GetText(std::string_view key) = 0;
  virtual void SetText(std::string_view key, std::string_view text) = 0;
  // Stores every entry as one change, so that a store that writes a file writes it once. The
  // default stores them one at a time.
  virtual void SetTexts(const std::vector<TextEntry>& entries);
  // The batch as one change. The default stores the texts with SetTexts, then deletes each key.
  virtual void Apply(const Batch& batch);
  virtual void Delete(std::string_view key) = 0;
  // The keys that begin with `prefix`, in order; a store that cannot list its keys answers none.
  virtual std::vector<std::string> KeysWithPrefix(std::string_view prefix);
  // Writes now whatever is pending, and returns once it is on disk.
  virtual void Flush() = 0;
  // The text stored under `key` does not convert to `type_name` ("Boolean", "Int32", "Int64",
  // "UInt32", "Double") for the reason given.
  virtual void ReportUnconvertible(std::string_view key, std::string_view text,
                                   std::string_view type_name, std::string_view reason) = 0;
};

}  // namespace lumora::core
