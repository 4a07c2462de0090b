/*
 * Builds and prints data-point values and keeps their map as a vector searched from the front.
 * Each factory fills exactly one of the three optionals; with none filled the value is null.
 */
#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {

TuyaDpValue TuyaDpValue::Of(bool flag) {
  TuyaDpValue v;
  v.flag_ = flag;
  return v;
}

TuyaDpValue TuyaDpValue::Of(std::int64_t number) {
  TuyaDpValue v;
  v.number_ = number;
  return v;
}

TuyaDpValue TuyaDpValue::Of(std::string text) {
  TuyaDpValue v;
  v.text_ = std::move(text);
  return v;
}

std::string TuyaDpValue::ToString() const {
  // Tests presence, not truth, so a false flag prints "False".
  if (flag_) return *flag_ ? "True" : "False";
  if (number_) return std::to_string(*number_);
  if (text_) return *text_;
  return "null";
}

TuyaDpMap::TuyaDpMap(std::initializer_list<Entry> entries) {
  // Going through Set means a repeated id keeps its first position and takes its last value.
  for (const Entry& e : entries) Set(e.first, e.second);
}

void TuyaDpMap::Set(std::string id, TuyaDpValue value) {
  for (Entry& e : entries_) {
    if (e.first == id) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(id), std::move(value));
}

// The pointer refers into the vector, so a Set that appends can invalidate it.
const TuyaDpValue* TuyaDpMap::Find(std::string_view id) const {
  for (const Entry& e : entries_) {
    if (e.first == id) return &e.second;
  }
  return nullptr;
}

std::string TuyaDpMap::ToString() const {
  std::string out = "{";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"' + entries_[i].first + "\": " + entries_[i].second.ToString();
  }
  return out + "}";
}

}  // namespace lumora::tuya
