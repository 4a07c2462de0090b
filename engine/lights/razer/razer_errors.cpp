#include "engine/lights/razer/razer_errors.h"

#include <boost/system/system_error.hpp>

#include "engine/core/log/exception_text.h"

namespace lumora::razer {

std::string DescribeFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RazerTimeoutError& e) {
    return std::string("time-out: ") + e.what();
  } catch (const RazerIoError& e) {
    return std::string("I/O error: ") + e.what();
  } catch (const boost::system::system_error& e) {
    return "socket error: " + e.code().message();
  } catch (...) {
    return "error: " + core::ExceptionMessage(std::current_exception(), "unknown failure");
  }
}

}  // namespace lumora::razer
