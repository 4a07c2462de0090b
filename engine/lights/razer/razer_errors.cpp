#include "engine/lights/razer/razer_errors.h"

#include <boost/system/system_error.hpp>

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
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  } catch (...) {
    return "error: unknown failure";
  }
}

}  // namespace lumora::razer
