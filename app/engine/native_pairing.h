// What the makers' pairing flows and the saved connections read from the engine.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace lumora::app {

// One amaran light waiting to be paired, as the engine lists it; rows are keyed by `deviceId`.
struct AmaranCandidate {
  QString deviceId;
  QString name;
  int32_t rssi = 0;  // dBm, as the engine reports it
};

// A Godox light in pairing state that the last scan found; lists key their rows by deviceId.
struct GodoxCandidate {
  QString deviceId;
  QString name;
  int32_t rssi = 0;
  int model = -1;  // index into the Godox model list; -1 when none was detected
};

// One entry of the engine's Godox model list; the last is the catch-all entry.
struct GodoxModel {
  int index = 0;
  QString name;
  QString summary;
  bool isOther = false;
  friend bool operator==(const GodoxModel&, const GodoxModel&) = default;
};
size_t qHash(const GodoxModel& model, size_t seed = 0);

// A saved connection of the add-light window's list.
struct SavedConnection {
  QString id;
  QString title;
  QString detail;
  friend bool operator==(const SavedConnection&, const SavedConnection&) = default;
};

// A Home Assistant server the engine found or was given.
struct HaServerCandidate {
  QString name;
  QString url;
  bool paired = false;
  friend bool operator==(const HaServerCandidate&, const HaServerCandidate&) = default;
};

// A Hue bridge the engine found, or one it already holds (`paired`).
struct HueBridgeCandidate {
  QString name;
  QString address;
  bool paired = false;
  friend bool operator==(const HueBridgeCandidate&, const HueBridgeCandidate&) = default;
};

}  // namespace lumora::app
