// The value of one Tuya data point (a flag, a number, a text or JSON null) and the data-point
// map from id ("20") to value, which keeps its entries in the order they were first set.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::tuya {

class TuyaDpValue {
 public:
  TuyaDpValue() = default;  // JSON null

  static TuyaDpValue Of(bool flag);
  static TuyaDpValue Of(std::int64_t number);
  static TuyaDpValue Of(std::string text);
  static TuyaDpValue Of(const char* text) { return Of(std::string(text)); }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>) static TuyaDpValue Of(T n) {
    return Of(static_cast<std::int64_t>(n));
  }

  const std::optional<bool>& Flag() const { return flag_; }
  const std::optional<std::int64_t>& Number() const { return number_; }
  const std::optional<std::string>& Text() const { return text_; }
  bool IsEmpty() const { return !flag_ && !number_ && !text_; }

  // "True", "False", the digits, the text itself, or "null".
  std::string ToString() const;
  friend bool operator==(const TuyaDpValue&, const TuyaDpValue&) = default;

 private:
  std::optional<bool> flag_;
  std::optional<std::int64_t> number_;
  std::optional<std::string> text_;
};

class TuyaDpMap {
 public:
  using Entry = std::pair<std::string, TuyaDpValue>;

  TuyaDpMap() = default;
  TuyaDpMap(std::initializer_list<Entry> entries);

  // Replaces the value of a present id in its place, or appends the id.
  void Set(std::string id, TuyaDpValue value);
  const TuyaDpValue* Find(std::string_view id) const;
  bool Contains(std::string_view id) const { return Find(id) != nullptr; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // {"20": True, "22": 500}; for test messages and logs (values are never secrets).
  std::string ToString() const;
  friend bool operator==(const TuyaDpMap&, const TuyaDpMap&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace lumora::tuya
