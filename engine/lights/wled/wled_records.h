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

#include "engine/base/json/fields_form.h"
#include "engine/lights/kit/record_fields.h"
#include "engine/lights/wled/wled_sighting_payload.h"

namespace lumora::wled {

using json::Omittable;

struct WledSegment {
  std::optional<int> Id;
  std::optional<bool> Selected;
  std::vector<std::vector<int>> Colours;  // the first entry is the primary colour
  std::optional<int> Cct;                 // 0..255, relative white temperature
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"sel"}, Selected), ("col", Colours),
                      (Omittable{"cct"}, Cct));
};

struct WledState {
  std::optional<bool> On;
  std::optional<int> Brightness;  // 0..255
  std::optional<int> MainSegment;
  std::optional<std::vector<WledSegment>> Segments;  // absent when the reply has none
  LUMORA_NAMED_FIELDS((Omittable{"on"}, On), (Omittable{"bri"}, Brightness),
                      (Omittable{"mainseg"}, MainSegment), (Omittable{"seg"}, Segments));
};

struct WledLedsInfo {
  std::optional<int> Count;
  std::optional<int> LightCapabilities;  // bit 0 RGB, bit 1 white, bit 2 CCT
  LUMORA_NAMED_FIELDS((Omittable{"count"}, Count), (Omittable{"lc"}, LightCapabilities));
};

struct WledInfo {
  std::optional<std::string> Mac;
  std::optional<std::string> Name;
  std::optional<std::string> Version;
  std::optional<std::string> Arch;
  std::optional<std::string> Brand;
  std::optional<std::string> Product;
  std::optional<WledLedsInfo> Leds;
  LUMORA_NAMED_FIELDS((Omittable{"mac"}, Mac), (Omittable{"name"}, Name),
                      (Omittable{"ver"}, Version), (Omittable{"arch"}, Arch),
                      (Omittable{"brand"}, Brand), (Omittable{"product"}, Product),
                      (Omittable{"leds"}, Leds));
};

struct WledStateInfo {
  std::optional<WledState> State;
  std::optional<WledInfo> Info;
  LUMORA_NAMED_FIELDS((Omittable{"state"}, State), (Omittable{"info"}, Info));
};

struct WledSegmentUpdate {
  std::optional<int> Id;
  std::optional<std::vector<std::vector<int>>> Colours;  // one [r, g, b, w]
  std::optional<int> Cct;
  int Effect = 0;  // 0 is a solid colour
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"col"}, Colours), (Omittable{"cct"}, Cct),
                      ("fx", Effect));
};

struct WledStateUpdate {
  std::optional<bool> On;
  std::optional<int> Brightness;  // 1..255
  int Transition = 0;             // 0 changes at once
  std::optional<WledSegmentUpdate> Segment;
  LUMORA_NAMED_FIELDS((Omittable{"on"}, On), (Omittable{"bri"}, Brightness), ("tt", Transition),
                      (Omittable{"seg"}, Segment));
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
