// What the Smart Life (Tuya) pairing flow and the Tuya cloud lookup read from the engine.
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace lumora::app {

// A Tuya light heard on the local network.
struct TuyaLightCandidate {
  QString devId;
  QString address;
  bool paired = false;       // the engine already has a light with this device id
  bool unsupported = false;  // the engine cannot drive it
  friend bool operator==(const TuyaLightCandidate&, const TuyaLightCandidate&) = default;
};
size_t qHash(const TuyaLightCandidate& candidate, size_t seed = 0);

// One importable light: an entry of a tinytuya text or a light of the cloud lookup.
struct TuyaEntry {
  QString name;
  QString devId;
  QString address;  // empty when the engine knows none
  bool paired = false;
  friend bool operator==(const TuyaEntry&, const TuyaEntry&) = default;
};
size_t qHash(const TuyaEntry& entry, size_t seed = 0);

// How a Tuya cloud lookup ended, numbered as the engine numbers it.
enum class TuyaCloudProblem : int32_t {
  none = 0,
  unreachable = 1,
  wrongCodes = 2,
  other = 3,
  notLinked = 4,
  noLights = 5,
  noAccess = 6,
  trialEnded = 7,
};
// A number without a case reads as `other`.
TuyaCloudProblem tuyaCloudProblemFrom(int32_t raw);

struct TuyaCloudOutcome {
  TuyaCloudProblem problem = TuyaCloudProblem::none;
  QString message;
  QList<TuyaEntry> lights;  // in the engine's order
  friend bool operator==(const TuyaCloudOutcome&, const TuyaCloudOutcome&) = default;
};

}  // namespace lumora::app
