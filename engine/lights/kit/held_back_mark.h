// The unsent mark of one value a writer sends, and the mark kept back while the light is off: a
// switch-off holds the value back, a switch-on sends it after all. Kept under the writer's lock.
#pragma once

namespace lumora::lights::kit {

struct HeldBackMark {
  bool pending = false;
  bool held = false;

  void HoldBack() {
    held = held || pending;
    pending = false;
  }
  void Restore() {
    pending = pending || held;
    held = false;
  }
  // A failed send's mark goes back, held back while the light is to stay off.
  void PutBack(bool taken, bool off) {
    bool& mark = off ? held : pending;
    mark = mark || taken;
  }
};

}  // namespace lumora::lights::kit
