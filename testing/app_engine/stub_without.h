// The stub engine builds that each lack one required function, as the app's tests get them from
// the build (LUMORA_STUB_ENGINES_WITHOUT: "name=path,name=path").
#pragma once

#include <string>

namespace lumora::testing {

// The path of the stub build without `name`; empty when there is no such build.
inline std::string StubEngineWithout(const std::string& name) {
  const std::string all = LUMORA_STUB_ENGINES_WITHOUT;
  const std::string key = name + "=";
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    if (all.compare(at, key.size(), key) == 0)
      return all.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return {};
}

}  // namespace lumora::testing
