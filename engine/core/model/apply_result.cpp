/*
 * Renders the result as one record text, the state before the adjustments.
 */
#include "engine/core/model/apply_result.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string ApplyResult::ToString() const {
  return RecordText("ApplyResult").Field("State", State).Field("Adjustments", Adjustments).Done();
}

}  // namespace lumora::core
