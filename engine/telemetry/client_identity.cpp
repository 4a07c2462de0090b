/*
 * Keeps one platform code and one language for the whole process and derives operating system
 * names from the code. The code is atomic and the language has a mutex; they are set separately,
 * so a reader can see a new code with the old language.
 */
#include "engine/telemetry/client_identity.h"

#include <atomic>
#include <mutex>

#include "engine/base/text/ascii_blank.h"

namespace lumora::telemetry {
namespace {

std::atomic<std::int32_t> g_platform{0};
std::mutex g_language_mu;  // held only to copy the text
std::string g_language = ClientIdentity::kDefaultLanguage;

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and count as
    // control characters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::int32_t ClientIdentity::Platform() { return g_platform.load(std::memory_order_relaxed); }

void ClientIdentity::SetPlatform(std::int32_t code) {
  g_platform.store(code, std::memory_order_relaxed);
}

std::string ClientIdentity::Language() {
  std::lock_guard lock(g_language_mu);
  return g_language;
}

void ClientIdentity::SetLanguage(std::string_view language) {
  // Unusable text is ignored and the earlier language stays.
  if (text::IsAsciiBlank(language) || HasControlCharacter(language)) return;
  std::lock_guard lock(g_language_mu);
  g_language = std::string(language);
}

std::optional<std::string> ClientIdentity::OsName(std::int32_t code) {
  switch (code) {
    case 1:
      return "windows";
    case 2:
      return "macos";
    case 3:
      return "linux";
    case 4:
      return "ios";
    case 5:
      return "android";
    case 6:
      return "ipados";
    default:
      return std::nullopt;
  }
}

// Codes without a name, including the initial 0, give "linux".
std::string ClientIdentity::ClientOsName() { return OsName(Platform()).value_or("linux"); }

std::string ClientIdentity::CampaignOsName() {
  // Campaigns see code 6 as "ios", where ClientOsName gives "ipados".
  if (Platform() == 6) return "ios";
  return ClientOsName();
}

void ClientIdentity::ResetForTesting() {
  g_platform.store(0);
  std::lock_guard lock(g_language_mu);
  g_language = kDefaultLanguage;
}

}  // namespace lumora::telemetry
