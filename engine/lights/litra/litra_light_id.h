// The id of a Litra light: the identity product id and the serial, so that one light keeps its
// id over both of its links and across re-plugging.
#pragma once

#include <optional>
#include <string>

namespace lumora::litra {

struct LitraLightId {
  // "litra-", the identity product id as at least four lower-case hex digits, "-", and the
  // key-safe form of the trimmed serial; of the device path when the serial is blank or none.
  static std::string Create(int identity_product_id, const std::optional<std::string>& serial,
                            const std::optional<std::string>& device_path);
};

}  // namespace lumora::litra
