// libFuzzer target for what reaches lumora-mcp from outside: the agent's standard input, cut into
// lines (LF, CR or CRLF; UTF-8 decoded; over-long lines refused) in reads of the input's sizes
// and each line parsed as JSON-RPC as the program does; and the tool list the engine answers
// with, read into the tools the bridge offers and written back as a tools/list answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/line_reader.h"
#include "bridge/mcp_protocol.h"
#include "engine/base/json/json_error.h"
#include "engine/base/json/json_value.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora;

void ReadToolList(const json::JsonValue& value) {
  const bridge::ToolList tools = bridge::McpProtocol::ParseToolList(value);
  (void)json::JsonValue::Parse(
      bridge::McpProtocol::BuildToolsList(json::JsonValue::Parse("1"), tools));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::size_t chunk = 1 + in.Byte() % 64;
  const std::size_t max_line = 16 + in.U16() % 4096;
  const auto rest = in.RestView();
  std::size_t at = 0;
  bridge::LineReader reader(
      [&](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min({capacity, chunk, rest.size() - at});
        std::memcpy(buffer, rest.data() + at, n);
        at += n;
        return n;
      },
      max_line);
  for (int i = 0; i < 10000; ++i) {
    const std::optional<bridge::AgentLine> line = reader.ReadLine();
    if (!line) break;
    fuzz::Check(line->text.size() <= max_line);
    if (line->too_long) continue;
    try {
      const json::JsonValue message = json::JsonValue::Parse(line->text);
      ReadToolList(message);
    } catch (const json::JsonError&) {
    }
  }
  return 0;
}
