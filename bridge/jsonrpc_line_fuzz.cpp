// libFuzzer target for what reaches lumora-mcp from outside: the agent's standard input, cut into
// lines (LF, CR or CRLF; UTF-8 decoded; over-long lines refused) in reads of the input's sizes
// and each line parsed as JSON-RPC as the program does; and the tool list the engine answers
// with, read into the tools the bridge offers and written back as a tools/list answer. The same
// input is read again without waiting, with reads that find nothing yet between the others, as
// the bridge reads a pipe: it must cut the same lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Every line of `rest`, `chunk` bytes a read; with `stalls`, some reads first answer that nothing
// has arrived (each such answer is followed by a real read, so reading always moves on).
std::vector<bridge::AgentLine> ReadAll(std::span<const std::uint8_t> rest, std::size_t chunk,
                                       std::size_t max_line, bool stalls) {
  std::size_t at = 0;
  std::uint32_t pattern = static_cast<std::uint32_t>(rest.size() * 2654435761u + chunk);
  bool stalled = false;
  bridge::LineReader reader(
      [&](char* buffer, std::size_t capacity) {
        pattern = pattern * 1103515245u + 12345u;
        if (stalls && !stalled && (pattern >> 16) % 3 == 0) {
          stalled = true;
          return bridge::LineReader::kWouldBlock;
        }
        stalled = false;
        const std::size_t n = std::min({capacity, chunk, rest.size() - at});
        std::memcpy(buffer, rest.data() + at, n);
        at += n;
        return n;
      },
      max_line);
  std::vector<bridge::AgentLine> lines;
  // Each pass gives a line or one stall, and a stall only comes before a read that takes a byte.
  const std::size_t passes = rest.size() + 20004;
  for (std::size_t i = 0; i < passes && lines.size() < 10000; ++i) {
    std::optional<bridge::AgentLine> line;
    if (stalls) {
      auto step = reader.TryReadLine();
      if (!step) continue;
      line = std::move(*step);
    } else {
      line = reader.ReadLine();
    }
    if (!line) break;
    fuzz::Check(line->text.size() <= max_line);
    lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::size_t chunk = 1 + in.Byte() % 64;
  const std::size_t max_line = 16 + in.U16() % 4096;
  const auto rest = in.RestView();
  const std::vector<bridge::AgentLine> lines = ReadAll(rest, chunk, max_line, false);
  for (const bridge::AgentLine& line : lines) {
    if (line.too_long) continue;
    try {
      const json::JsonValue message = json::JsonValue::Parse(line.text);
      ReadToolList(message);
    } catch (const json::JsonError&) {
    }
  }
  const std::vector<bridge::AgentLine> again = ReadAll(rest, chunk, max_line, true);
  fuzz::Check(again.size() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fuzz::Check(again[i].too_long == lines[i].too_long && again[i].text == lines[i].text);
  }
  return 0;
}
