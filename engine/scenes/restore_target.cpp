/*
 * Makes the target for a look, which carries a name and nothing else, and prints targets by name
 * alone.
 */
#include "engine/scenes/restore_target.h"

#include "engine/core/model/record_text.h"

namespace lumora::scenes {

RestoreTarget RestoreTarget::ForLook(std::string name) {
  RestoreTarget target;
  target.Name = std::move(name);
  return target;
}

std::string RestoreTarget::ToString() const {
  return core::RecordText("RestoreTarget").Field("Name", Name).Done();
}

}  // namespace lumora::scenes
