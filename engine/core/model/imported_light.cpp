/*
 * Writes an imported light as text, with its name first and then its icon.
 */
#include "engine/core/model/imported_light.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string ImportedLight::ToString() const {
  return RecordText("ImportedLight").Field("Name", Name).Field("Icon", Icon).Done();
}

}  // namespace lumora::core
