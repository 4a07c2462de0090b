// Whether a settings key names a credential (a key, token, password ...), so that its stored
// text is never shown in a log line.
#pragma once

#include <string_view>

namespace lumora::core {

// True when a word of the key (split at punctuation and lower-to-upper case changes) is, or ends
// in, a credential word: "hue.bridge.1.username", "tuya.x.localKey", "ha.accessToken".
bool NamesCredential(std::string_view key);

}  // namespace lumora::core
