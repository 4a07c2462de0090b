// The JSON records of the WLED interface the engine uses (GET /json/si, POST /json/state) and
// WledJsonContext, the one place they are read and written: exact member names, absent or null
// members left absent, a member of another JSON type failing the whole reply, unknown members
// skipped, compact output in the listed member order with absent values left out.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/wled/wled_sighting_payload.h"

namespace lumora::wled {

struct WledSegment {
  std::optional<int> Id;
  std::optional<bool> Selected;           // "sel"
  std::vector<std::vector<int>> Colours;  // "col": the first entry is the primary colour
  std::optional<int> Cct;                 // 0..255, relative white temperature
  friend bool operator==(const WledSegment&, const WledSegment&) = default;
};

struct WledState {
  std::optional<bool> On;
  std::optional<int> Brightness;                     // "bri" 0..255
  std::optional<int> MainSegment;                    // "mainseg"
  std::optional<std::vector<WledSegment>> Segments;  // "seg"; absent when the reply has none
  friend bool operator==(const WledState&, const WledState&) = default;
};

struct WledLedsInfo {
  std::optional<int> Count;
  std::optional<int> LightCapabilities;  // "lc": bit 0 RGB, bit 1 white, bit 2 CCT
  friend bool operator==(const WledLedsInfo&, const WledLedsInfo&) = default;
};

struct WledInfo {
  std::optional<std::string> Mac;
  std::optional<std::string> Name;
  std::optional<std::string> Version;  // "ver"
  std::optional<std::string> Arch;
  std::optional<std::string> Brand;
  std::optional<std::string> Product;
  std::optional<WledLedsInfo> Leds;
  friend bool operator==(const WledInfo&, const WledInfo&) = default;
};

struct WledStateInfo {
  std::optional<WledState> State;
  std::optional<WledInfo> Info;
  friend bool operator==(const WledStateInfo&, const WledStateInfo&) = default;
};

struct WledSegmentUpdate {
  std::optional<int> Id;
  std::optional<std::vector<std::vector<int>>> Colours;  // one [r, g, b, w]
  std::optional<int> Cct;
  int Effect = 0;  // "fx": 0 is a solid colour
  friend bool operator==(const WledSegmentUpdate&, const WledSegmentUpdate&) = default;
};

struct WledStateUpdate {
  std::optional<bool> On;
  std::optional<int> Brightness;  // 1..255
  int Transition = 0;             // "tt": 0 changes at once
  std::optional<WledSegmentUpdate> Segment;
  friend bool operator==(const WledStateUpdate&, const WledStateUpdate&) = default;
};

// The sighting payload of an info reply ("wled.info"); the MAC and the name are not part of it.
std::shared_ptr<const WledInfoPayload> InfoPayload(const WledInfo& info);

struct WledJsonContext {
  static std::string Serialize(const WledStateUpdate& update);
  // None for the literal null; throws json::JsonError for any other text that is not a reply of
  // the record's form.
  static std::optional<WledStateInfo> ReadStateInfo(std::string_view text);
};

}  // namespace lumora::wled
