// App events: the envelope the backend's app-events endpoint takes, and the data record of each
// event type. A data record type names its event type once, as kEventType; the envelope reads
// it from the type.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/json/json_form.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/light_sightings.h"
#include "engine/telemetry/orvex_records.h"
#include "engine/telemetry/orvex_time.h"

namespace lumora::telemetry {

// Seconds that travel as whole numbers, rounded to the nearest with halves to even.
struct WholeSeconds {
  // Keeps its fraction until it is written. Equality compares the unrounded values, so 2.0 and 2.4
  // differ here although both are written as 2.
  double value = 0;

  friend bool operator==(const WholeSeconds&, const WholeSeconds&) = default;
};

struct LightsInventoryEvent_Model {
  std::string brand;
  std::optional<std::string> model;
  std::int32_t count = 0;

  // The visitor receives each wire name with its member. The record type is deduced, so the same
  // list can serve a const record and a mutable one. A new member must be added here as well, or
  // code that goes through the list will not see it.
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("brand", r.brand);
    visit("model", r.model);
    visit("count", r.count);
  };
  friend bool operator==(const LightsInventoryEvent_Model&,
                         const LightsInventoryEvent_Model&) = default;
};

struct LightsInventoryEventData {
  // The wire name is this constant, independent of the struct's name: renaming the struct changes
  // nothing that is sent, while editing the text changes the event type in the envelope.
  static constexpr std::string_view kEventType = "lights.inventory";
  std::vector<LightsInventoryEvent_Model> lights;

  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("lights", r.lights); };
  friend bool operator==(const LightsInventoryEventData&,
                         const LightsInventoryEventData&) = default;
};

struct LightsSessionEvent_Change {
  std::string control;
  std::string source;
  std::int32_t count = 0;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("control", r.control);
    visit("source", r.source);
    visit("count", r.count);
  };
  friend bool operator==(const LightsSessionEvent_Change&,
                         const LightsSessionEvent_Change&) = default;
};

struct LightsSessionEvent_Failure {
  std::string stage;
  std::int32_t count = 0;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("stage", r.stage);
    visit("count", r.count);
  };
  friend bool operator==(const LightsSessionEvent_Failure&,
                         const LightsSessionEvent_Failure&) = default;
};

struct LightsSessionEvent_Model {
  std::string brand;
  std::optional<std::string> model;
  // Written as a whole number, unlike the field of the same name in VirtualLightOffEventData,
  // which is a plain double and keeps its fraction.
  WholeSeconds seconds_on;
  std::vector<LightsSessionEvent_Change> changes;
  std::vector<LightsSessionEvent_Failure> failures;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("brand", r.brand);
    visit("model", r.model);
    visit("seconds_on", r.seconds_on);
    visit("changes", r.changes);
    visit("failures", r.failures);
  };
  friend bool operator==(const LightsSessionEvent_Model&,
                         const LightsSessionEvent_Model&) = default;
};

struct LightsSessionEventData {
  static constexpr std::string_view kEventType = "lights.session";
  // This total and each light's seconds_on are rounded separately, so the written numbers need not
  // add up: two values of 1.4 go out as 1 and 1, while their sum of 2.8 goes out as 3.
  WholeSeconds seconds;
  std::vector<LightsSessionEvent_Model> lights;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("seconds", r.seconds);
    visit("lights", r.lights);
  };
  friend bool operator==(const LightsSessionEventData&, const LightsSessionEventData&) = default;
};

struct LightsSightingsEvent_Sighting {
  std::string brand;
  std::string kind;
  std::optional<std::string> model;
  std::string stage;
  std::optional<std::string> error;
  // Written by its own type's rules; null when there is none.
  std::shared_ptr<const core::SightingPayload> payload;

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("brand", r.brand);
    visit("kind", r.kind);
    visit("model", r.model);
    visit("stage", r.stage);
    visit("error", r.error);
    visit("payload", r.payload);
  };
  // The payload is compared as a pointer, so two sightings are equal only if they share the same
  // payload object or both have none. Equal contents in separate objects do not count.
  friend bool operator==(const LightsSightingsEvent_Sighting&,
                         const LightsSightingsEvent_Sighting&) = default;
};

struct LightsSightingsEventData {
  static constexpr std::string_view kEventType = "lights.sightings";
  std::vector<LightsSightingsEvent_Sighting> sightings;

  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("sightings", r.sightings); };
  friend bool operator==(const LightsSightingsEventData&,
                         const LightsSightingsEventData&) = default;
};

struct ScreenViewedEventData {
  static constexpr std::string_view kEventType = "screen.viewed";
  std::string uid;

  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("uid", r.uid); };
  friend bool operator==(const ScreenViewedEventData&, const ScreenViewedEventData&) = default;
};

struct VirtualLightOnEventData {
  static constexpr std::string_view kEventType = "light.on";

  // There are no fields, so the visitor is never called; the event type says all there is to say.
  static constexpr auto kFields = [](auto&, auto&&) {};
  friend bool operator==(const VirtualLightOnEventData&, const VirtualLightOnEventData&) = default;
};

struct VirtualLightOffEventData {
  static constexpr std::string_view kEventType = "light.off";
  bool preset_customized = false;
  std::int32_t preset_id = 0;
  double brightness = 0;
  std::optional<std::string> renderer_mode;
  double seconds_on = 0;  // with its fraction

  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("preset_customized", r.preset_customized);
    visit("preset_id", r.preset_id);
    visit("brightness", r.brightness);
    visit("renderer_mode", r.renderer_mode);
    visit("seconds_on", r.seconds_on);
  };
  friend bool operator==(const VirtualLightOffEventData&,
                         const VirtualLightOffEventData&) = default;
};

template <class T>
concept MarkedAppEvent = requires {
  { T::kEventType } -> std::convertible_to<std::string_view>;
};

// The event type of a data record type; none, with a trace line, for a type without one.
template <class T>
std::optional<std::string> EventTypeOf(std::string_view type_name) {
  // The branch is chosen at compile time because T::kEventType would not compile for a type
  // without it. Such a type still builds and is reported when an envelope is made, rather than
  // stopping the build.
  if constexpr (MarkedAppEvent<T>) {
    return std::string(T::kEventType);
  } else {
    core::Trace::WriteLine("[Orvex] Type " + std::string(type_name) +
                           " is not marked as an app event. This likely won't be accepted by "
                           "Orvex.");
    return std::nullopt;
  }
}

// The envelope of one app event: a fresh id, the record type's event type, the time it was made.
template <class T>
struct OrvexAppEventInfo {
  // Each Make call draws a new id, so two envelopes with equal data still differ.
  json::Guid id;
  std::optional<std::string> type;
  OrvexTime date_created;
  std::optional<T> data;

  // `now` is the wall time of the clock the sender was handed.
  static OrvexAppEventInfo Make(std::optional<T> data, core::WallTime now,
                                std::string_view type_name = "unnamed") {
    OrvexAppEventInfo info;
    info.id = NewRandomGuid();
    // The type is looked up only when there is data. An empty optional gives an envelope with
    // neither type nor data, even if T has an event type.
    info.type = data ? EventTypeOf<T>(type_name) : std::nullopt;
    if (!data) {
      core::Trace::WriteLine("[Orvex] Type " + std::string(type_name) +
                             " is not marked as an app event. This likely won't be accepted by "
                             "Orvex.");
    }
    info.date_created = {now};
    // The move comes last because the lines above still test whether `data` holds a value.
    info.data = std::move(data);
    return info;
  }

  // All four fields are visited even when type or data is empty; how an empty optional is written
  // is left to its own JSON form.
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("id", r.id);
    visit("type", r.type);
    visit("date_created", r.date_created);
    visit("data", r.data);
  };
};

}  // namespace lumora::telemetry

template <>
struct lumora::json::JsonForm<lumora::telemetry::WholeSeconds> {
  // Rounding happens here and not in the record, so nothing is lost before writing: 2.5 is written
  // as 2, 3.5 as 4 and 2.6 as 3.
  static void Write(JsonWriter& w, const telemetry::WholeSeconds& v) {
    // The default rounding mode rounds halves to even.
    w.Number(std::nearbyint(v.value));
  }
  // Reads a number without rounding it. A record with 2.5 that is written and read back holds 2
  // and no longer equals the first.
  static telemetry::WholeSeconds Read(const boost::json::value& v, std::string_view what) {
    return {ReadDouble(v, what)};
  }
};

template <>
struct lumora::json::JsonForm<std::shared_ptr<const lumora::core::SightingPayload>> {
  // The payload writes itself through its own Write, so this form needs no knowledge of the
  // concrete type. An empty pointer still has to produce a value for the field, hence the explicit
  // null.
  static void Write(JsonWriter& w, const std::shared_ptr<const core::SightingPayload>& v) {
    if (v) {
      v->Write(w);
    } else {
      w.Null();
    }
  }
  // Both arguments are ignored, so a sighting that had a payload comes back without one and does
  // not equal the record it was written from.
  static std::shared_ptr<const core::SightingPayload> Read(const boost::json::value&,
                                                           std::string_view) {
    return nullptr;  // payloads are only written
  }
};
