/*
 * Gives scene link sources and statuses fixed names for log lines, with "Unknown" for a value
 * outside the enumeration.
 */
#include "engine/scenes/links/scene_link_records.h"

namespace lumora::scenes::links {

std::string_view Name(SceneLinkSource source) {
  // Without a default label, compilers can warn when a new enumerator has no case here.
  switch (source) {
    case SceneLinkSource::Kivo:
      return "Kivo";
    case SceneLinkSource::Obs:
      return "Obs";
  }
  return "Unknown";
}

std::string_view Name(SceneLinkStatus status) {
  switch (status) {
    case SceneLinkStatus::NotRunning:
      return "NotRunning";
    case SceneLinkStatus::Connected:
      return "Connected";
    case SceneLinkStatus::ServerOff:
      return "ServerOff";
    case SceneLinkStatus::AuthFailed:
      return "AuthFailed";
    case SceneLinkStatus::Faulted:
      return "Faulted";
  }
  return "Unknown";
}

}  // namespace lumora::scenes::links
