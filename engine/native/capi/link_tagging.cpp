/*
 * Rewrites a web address so that its query carries the two campaign tags. The address is cut into
 * base, query and fragment; the query is parsed into decoded names and values, the tags are set in
 * that list, and the list is encoded again between the untouched base and fragment. Because the
 * whole query is decoded and encoded anew, other parameters keep their meaning but not always
 * their spelling: "%20" comes back as "+".
 */
#include "engine/native/capi/link_tagging.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/base/text/hex_digits.h"
#include "engine/telemetry/client_identity.h"

namespace lumora::capi {
namespace {

// Holds decoded text, so a name matches however it was escaped in the address.
struct Parameter {
  std::string name;
  std::optional<std::string> value;  // none: the name stood without "="
};

// Form decoding: "+" is a blank, "%XX" a byte; a "%" without two hex digits stays as it is.
std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && text::HexDigitValue(text[i + 1]) >= 0 &&
               text::HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(text::HexDigitValue(text[i + 1]) * 16 +
                               text::HexDigitValue(text[i + 2]));
      // Skips the two digits; the loop's own step passes the "%". "%41" gives 4 * 16 + 1 = 65, the
      // letter "A".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Form encoding of UTF-8 bytes: letters, digits and "-._*" stay, a blank becomes "+".
std::string Encode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, so that bytes of 0x80 and above are not negative where char is signed.
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '*';
    if (plain) {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      text::AppendUpperHex(out, b);
    }
  }
  return out;
}

std::vector<Parameter> ParseQuery(std::string_view query) {
  std::vector<Parameter> out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pieces are dropped: "a&&b" is written back as "a&b".
    if (piece.empty()) continue;
    // Only the first "=" splits, so "a=b=c" has the value "b=c", written back as "b%3Dc".
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      out.push_back({Decode(piece), std::nullopt});
    } else {
      out.push_back({Decode(piece.substr(0, eq)), Decode(piece.substr(eq + 1))});
    }
  }
  return out;
}

// Overwrites every parameter of that name, so a repeated tag stays repeated but with one value.
void Set(std::vector<Parameter>& parameters, std::string_view name, const std::string& value) {
  bool found = false;
  for (auto& p : parameters) {
    if (p.name == name) {
      p.value = value;
      found = true;
    }
  }
  if (!found) parameters.push_back({std::string(name), value});
}

}  // namespace

std::string LinkTagging::TrackingUri(std::string_view address) {
  // The fragment is cut first, since a "?" behind the "#" belongs to it. "p?x=1#t" gives base "p",
  // query "x=1" and fragment "#t".
  const std::size_t hash = address.find('#');
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : address.substr(hash);
  const std::string_view before_fragment = address.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  const std::string_view base = before_fragment.substr(0, question);
  const std::string_view query = question == std::string_view::npos
                                     ? std::string_view()
                                     : before_fragment.substr(question + 1);

  std::vector<Parameter> parameters = ParseQuery(query);
  Set(parameters, "utm_source", kSource);
  Set(parameters, "utm_campaign",
      std::string(kCampaignVersion) + "_" + telemetry::ClientIdentity::CampaignOsName());

  std::string out(base);
  char separator = '?';
  for (const auto& p : parameters) {
    out += separator;
    separator = '&';
    out += Encode(p.name);
    if (p.value) {
      out += '=';
      out += Encode(*p.value);
    }
  }
  out += fragment;
  return out;
}

}  // namespace lumora::capi
