/*
 * Gives the process one slot table, built on first use.
 */
#include "engine/registry/callback_slots.h"

namespace lumora::registry {

CallbackSlots& CallbackSlots::Process() {
  static CallbackSlots slots;
  return slots;
}

}  // namespace lumora::registry
