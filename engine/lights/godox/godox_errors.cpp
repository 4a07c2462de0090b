#include "engine/lights/godox/godox_errors.h"

namespace lumora::godox {

std::string MessageOf(const std::exception_ptr& failure) {
  if (!failure) return "Unknown error.";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

}  // namespace lumora::godox
