// A provisioning failure that a user can cause or cure; its message is shown to the user as it
// stands.
#pragma once

#include <stdexcept>

namespace lumora::mesh {

class ProvisioningException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora::mesh
