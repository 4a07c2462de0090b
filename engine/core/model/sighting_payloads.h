// What every sighting payload record shares; the records themselves, one per kind of device
// report, live in their makers' folders. A record's Create keeps only values of known, harmless
// shapes (the device-text, version and identifier rules, fixed-form hexadecimal, filtered and
// bounded lists) and answers none when nothing useful is left. Every record is written as one
// object: "format" first, then every member in its order, null when absent, so that the same
// device always gives the same bytes (and the same fingerprint).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/fields_form.h"
#include "engine/core/model/light_sightings.h"

namespace lumora::core {

using MaybeText = std::optional<std::string>;
using MaybeInt = std::optional<std::int32_t>;
using MaybeTexts = std::optional<std::vector<std::string>>;

// The shared forms of every payload.
struct PayloadForms {
  // At least four upper-case hexadecimal digits: 4057 gives "0FD9", -1 "FFFFFFFF".
  static std::string Hex(std::int32_t value);
  // The distinct values in ascending order, each through Hex; none when none.
  static MaybeTexts UsagePages(const std::optional<std::vector<std::int32_t>>& pages);
};

// A payload record R: "format" with R::kFormat, then every member R::kFields lists (in the list
// form of engine/base/json/fields_form.h), each by its JSON form, null when absent.
template <class R>
class PayloadRecord : public SightingPayload {
 public:
  void Write(json::JsonWriter& w) const final {
    w.BeginObject();
    w.Key("format").String(R::kFormat);
    R::kFields(static_cast<const R&>(*this), [&](std::string_view name, const auto& member) {
      json::WriteMember(w, name, member);
    });
    w.EndObject();
  }
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const R& a, const R& b) { return a.ToJson() == b.ToJson(); }

 protected:
  static std::shared_ptr<const R> Shared(R record) {
    return std::make_shared<const R>(std::move(record));
  }
  // None when every member is absent.
  static std::shared_ptr<const R> SharedUnlessEmpty(R record) {
    bool present = false;
    R::kFields(record, [&](std::string_view, const auto& member) {
      present = present || !json::IsAbsent(member);
    });
    return present ? Shared(std::move(record)) : nullptr;
  }
};

// What every record's Create shares.
namespace payload {

bool AsciiAlnum(char c);
// ASCII a to z in upper case.
std::string Upper(std::string_view text);

}  // namespace payload

}  // namespace lumora::core
