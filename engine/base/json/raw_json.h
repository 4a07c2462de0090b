// Finds the text of a member's value exactly as it was written, quotes and escapes included,
// in a text that is already known to be valid JSON.
#pragma once

#include <optional>
#include <string_view>

namespace lumora::json {

// The value text of member `name` of the JSON object `object_text` (the last one when the name
// repeats); nothing when the text is not an object or has no such member.
std::optional<std::string_view> RawMemberText(std::string_view object_text, std::string_view name);

}  // namespace lumora::json
