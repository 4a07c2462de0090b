// The Litra driver's own failures.
#pragma once

#include <stdexcept>

namespace lumora::litra {

// An operation on a link that was disposed.
class LitraLinkDisposedError : public std::logic_error {
 public:
  LitraLinkDisposedError() : std::logic_error("The Litra link has been disposed.") {}
};

}  // namespace lumora::litra
