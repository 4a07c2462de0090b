/*
 * Renders every endpoint field except LocalKey as text; a field added later appears only if named
 * here.
 */
#include "engine/lights/tuya/tuya_endpoint.h"

namespace lumora::tuya {

std::string TuyaEndpoint::ToString() const {
  return "TuyaEndpoint { Address = " + Address.to_string() + ", DevId = " + DevId +
         ", Version = " + TuyaVersions::Text(Version) +
         ", Device22 = " + (Device22 ? "True" : "False") + " }";
}

}  // namespace lumora::tuya
