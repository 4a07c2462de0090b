#include "engine/net/http/http_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace lumora::http {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpStatusError::HttpStatusError(int status, const std::string& url)
    : std::runtime_error(fmt::format("HTTP {} from {}", status, url)), status_(status) {}

const HttpResponse& EnsureSuccess(const HttpResponse& response, const std::string& url) {
  if (!response.IsSuccess()) throw HttpStatusError(response.status, url);
  return response;
}

}  // namespace lumora::http
