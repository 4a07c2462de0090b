// The app's light store as far as the shell needs it: its construction is the first use of the
// engine binding, and `start` starts discovery once per process. The observable light list comes
// with the light stores' own part.
#pragma once

#include "app/shell/native_lib.h"

namespace lumora::app {

class LightStore {
 public:
  explicit LightStore(const NativeLib& native = NativeLib::shared()) : native_(native) {}
  void start();
  bool started() const { return started_; }

 private:
  const NativeLib& native_;
  bool started_ = false;
};

}  // namespace lumora::app
