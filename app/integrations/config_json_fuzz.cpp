// libFuzzer target for the reader of Claude Desktop's configuration, a file other programs write:
// whatever the bytes, it gives a document or none; a document it read writes, and what it wrote
// reads back as the same document and writes to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/integrations/config_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cj = lumora::app::config_json;
  const auto document = cj::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  const auto written = cj::write(*document);
  if (!written) std::abort();
  const auto again = cj::parse(*written);
  if (!again || !(*again == *document) || cj::write(*again) != written) std::abort();
  return 0;
}
