#include "engine/lights/amaran/amaran_log_text.h"

#include "engine/core/log/exception_text.h"

namespace lumora::amaran {

std::string FailureText(const std::exception_ptr& failure) {
  return core::ExceptionText(failure, {.ShortTypeName = true});
}

}  // namespace lumora::amaran
