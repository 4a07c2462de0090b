/*
 * Passes the failure to the shared exception-text helper and supplies only the fallback wording.
 */
#include "engine/lights/godox/godox_errors.h"

#include "engine/core/log/exception_text.h"

namespace lumora::godox {

std::string MessageOf(const std::exception_ptr& failure) {
  return core::ExceptionMessage(failure, "Unknown error.");
}

}  // namespace lumora::godox
