// The devices in a text pasted or opened from tinytuya (its devices file, part of it, or its
// console output around the JSON): every device object that can be paired, as a TuyaEntry.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/lights/tuya/tuya_entry.h"

namespace lumora::tuya {

struct TinyTuya {
  // Longer texts (in characters) give no entries without being read.
  static constexpr std::size_t kMaxCharacters = 1'048'576;
  // The deepest nesting of arrays and objects a value may have.
  static constexpr std::size_t kMaxDepth = 64;

  // Reads every complete JSON value that starts at a "{" or "[" in turn (comments and trailing
  // commas allowed; a value that is broken or cut off is passed over one byte at a time, so the
  // values inside it still count). A value is a devices file (an object with a "devices"
  // array), an array of devices or one device. Never fails; the work grows linearly with the
  // text.
  static std::vector<TuyaEntry> ReadEntries(std::string_view text);
  // Appends the entry for one device object: "id" and "key" as text, not "sub", a key of 16
  // ASCII characters, and an id not listed yet.
  static void Add(const boost::json::value& element, std::vector<TuyaEntry>& entries);
};

}  // namespace lumora::tuya
