// Which client platform the engine runs in and which language the user uses, as the app last
// configured them: process-wide, read by the backend client's headers and by link tagging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::telemetry {

class ClientIdentity {
 public:
  static constexpr char kDefaultLanguage[] = "en";

  static std::int32_t Platform();
  static void SetPlatform(std::int32_t code);
  static std::string Language();
  // A blank language keeps the previous one; so does one holding a control character, which
  // would otherwise add header lines to every backend request.
  static void SetLanguage(std::string_view language);

  // 1 "windows", 2 "macos", 3 "linux", 4 "ios", 5 "android", 6 "ipados"; none for any other.
  static std::optional<std::string> OsName(std::int32_t code);
  // The word of the current platform; "linux" while it has none.
  static std::string ClientOsName();
  // The word link campaigns carry: "ios" for 6, else as ClientOsName.
  static std::string CampaignOsName();

  static void ResetForTesting();
};

// True when the text holds a C0 control character or DEL.
bool HasControlCharacter(std::string_view text);

}  // namespace lumora::telemetry
