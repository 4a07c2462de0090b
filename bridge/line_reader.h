// Reads the agent's messages as lines: a line ends at LF, CR or CRLF, blank lines are skipped,
// the last line counts without its line end, and a line longer than the limit is refused without
// being kept in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/text_decoder.h"

namespace lumora::bridge {

struct AgentLine {
  std::string text;       // without its line end; empty when too long
  bool too_long = false;  // the line was over the limit and has been skipped
};

class LineReader {
 public:
  // Fills the buffer with up to `capacity` bytes; 0 at end of input; throws on a read error. A
  // read function that does not wait answers kWouldBlock when nothing has arrived.
  using ReadFn = std::function<std::size_t(char* buffer, std::size_t capacity)>;
  static constexpr std::size_t kWouldBlock = static_cast<std::size_t>(-1);

  LineReader(ReadFn read, std::size_t max_line_bytes);

  // The next line that is not blank, or nothing at end of input. Blocks in the read function.
  std::optional<AgentLine> ReadLine();
  // As ReadLine, but the outer nothing when the read function answered kWouldBlock: what was
  // read so far is kept for the next call.
  std::optional<std::optional<AgentLine>> TryReadLine();

 private:
  bool TakeLine(AgentLine& line);
  void Compact();

  ReadFn read_;
  std::size_t max_line_bytes_;
  TextDecoder decoder_;
  std::vector<char> buffer_;
  std::string text_;  // decoded text; the unread part starts at start_
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // text_[start_, scanned_) holds no line end
  bool skip_lf_ = false;     // the last line ended with a CR, so a LF right after it belongs to it
  bool discarding_ = false;  // the current line went over the limit
  bool at_end_ = false;
};

// True when `text` holds nothing but white space (Unicode's, not only ASCII's).
bool IsBlank(std::string_view line);

// A read function over a file descriptor (EINTR retried, errors thrown as std::system_error).
LineReader::ReadFn ReadFromFd(int fd);

}  // namespace lumora::bridge
