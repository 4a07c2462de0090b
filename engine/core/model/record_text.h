// Builds the text form of the light model's value records: the type name, " { ", each field as
// "Name = value" joined by ", ", and " }". Absent optional values are written as nothing.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/util/number_text.h"

namespace lumora::core {

namespace record_text_detail {

template <class T>
concept HasMemberToString = requires(const T& v) {
  { v.ToString() } -> std::convertible_to<std::string>;
};

template <class T>
void AppendValue(std::string& out, const T& value);
// Declared before their definitions so that each overload finds the others in nested values
// (an optional list, a list of optionals).
template <class T>
void AppendValue(std::string& out, const std::optional<T>& value);
template <class T>
void AppendValue(std::string& out, const std::vector<T>& values);
template <class T>
void AppendValue(std::string& out, const std::shared_ptr<T>& value);

template <class T>
void AppendValue(std::string& out, const std::optional<T>& value) {
  if (value) AppendValue(out, *value);
}

template <class T>
void AppendValue(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += i == 0 ? " " : ", ";
    AppendValue(out, values[i]);
  }
  out += values.empty() ? "]" : " ]";
}

template <class T>
void AppendValue(std::string& out, const std::shared_ptr<T>& value) {
  if (value) AppendValue(out, *value);
}

template <class T>
void AppendValue(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "True" : "False";
  } else if constexpr (std::is_floating_point_v<T>) {
    out += util::FormatShortest(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out += std::string_view(value);
  } else if constexpr (HasMemberToString<T>) {
    out += value.ToString();
  } else {
    out += ToString(value);  // enumerations: found by argument-dependent lookup
  }
}

}  // namespace record_text_detail

class RecordText {
 public:
  explicit RecordText(std::string_view type_name) : text_(type_name) { text_ += " {"; }

  template <class T>
  RecordText& Field(std::string_view name, const T& value) {
    text_ += first_ ? " " : ", ";
    first_ = false;
    text_ += name;
    text_ += " = ";
    record_text_detail::AppendValue(text_, value);
    return *this;
  }

  std::string Done() {
    text_ += first_ ? "}" : " }";
    return std::move(text_);
  }

 private:
  std::string text_;
  bool first_ = true;
};

// Field equality of the records: doubles are equal when their values are equal or both are NaN.
inline bool SameDouble(double a, double b) { return a == b || (a != a && b != b); }

inline bool SameDouble(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || SameDouble(*a, *b);
}

}  // namespace lumora::core
