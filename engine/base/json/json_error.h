// The error of every JSON read or write that does not fit: malformed text, a wrong shape, a
// number that cannot be written.
#pragma once

#include <stdexcept>

namespace lumora::json {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora::json
