// Unicode-aware helpers over UTF-8 text: white space and decimal digits as Unicode defines them,
// not only their ASCII forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::core {

// True when the text is empty or only Unicode white space (text a person wrote: names, titles).
// Invalid UTF-8 is not blank. Wire fields are blank in the ASCII sense (text::IsAsciiBlank).
bool IsUnicodeBlank(std::string_view text);

// The text without white space at either end. Invalid UTF-8 comes back unchanged.
std::string_view TrimWhiteSpace(std::string_view text);

// The code points of strict UTF-8, or none when the text is not valid UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text);

// The value 0 to 9 of a Unicode decimal digit (general category Nd), or none for any other code
// point.
std::optional<int> DecimalDigitValue(char32_t code_point);

}  // namespace lumora::core
