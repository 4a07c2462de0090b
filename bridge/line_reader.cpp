/*
 * Turns a byte stream into non-blank text lines of limited length. TryReadLine drives it: it takes
 * a finished line from the decoded text if there is one, and otherwise reads more bytes, decodes
 * them onto the end of that text and tries again. TakeLine finds the line ends and carries its
 * state over from read to read, so a line, a CRLF or an over-long line may be split anywhere.
 */
#include "bridge/line_reader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "engine/base/text/unicode_space.h"
#include "engine/base/text/utf8.h"

namespace lumora::bridge {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// A blank line also may hold the four information separators U+001C to U+001F.
bool IsWhiteSpace(char32_t cp) {
  return text::IsUnicodeWhiteSpace(cp) || (cp >= 0x1C && cp <= 0x1F);
}

}  // namespace

bool IsBlank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const text::Utf8Sequence sequence = text::DecodeUtf8(line.substr(i));
    if (!sequence.well_formed || !IsWhiteSpace(sequence.code_point)) return false;
    i += sequence.length;
  }
  return true;
}

LineReader::ReadFn ReadFromFd(int fd) {
  return [fd](char* buffer, std::size_t capacity) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      // EAGAIN from a descriptor that does not wait is thrown too; it does not become kWouldBlock.
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "read");
    }
  };
}

LineReader::LineReader(ReadFn read, std::size_t max_line_bytes)
    : read_(std::move(read)), max_line_bytes_(max_line_bytes) {}

std::optional<AgentLine> LineReader::ReadLine() {
  for (;;) {
    if (auto step = TryReadLine()) return std::move(*step);
  }
}

std::optional<std::optional<AgentLine>> LineReader::TryReadLine() {
  if (buffer_.empty()) buffer_.resize(kReadChunk);
  for (;;) {
    AgentLine line;
    if (TakeLine(line)) {
      if (line.too_long || !IsBlank(line.text)) return line;
      continue;
    }
    if (at_end_) {
      // The last line, without a line end.
      const bool has_rest = start_ < text_.size();
      line.too_long = discarding_ || text_.size() - start_ > max_line_bytes_;
      if (!line.too_long) line.text = text_.substr(start_);
      text_.clear();
      start_ = scanned_ = 0;
      discarding_ = false;
      if (line.too_long || (has_rest && !IsBlank(line.text))) return line;
      // Only the inner optional is empty: a plain std::nullopt here would tell the caller to wait
      // instead of to stop.
      return std::optional<AgentLine>();  // end of input
    }
    const std::size_t n = read_(buffer_.data(), buffer_.size());
    if (n == kWouldBlock) return std::nullopt;  // nothing yet
    if (n == 0) {
      at_end_ = true;
      decoder_.Finish(text_);
    } else {
      decoder_.Decode(std::string_view(buffer_.data(), n), text_);
    }
  }
}

bool LineReader::TakeLine(AgentLine& line) {
  if (skip_lf_ && start_ < text_.size()) {
    if (text_[start_] == '\n') ++start_;
    skip_lf_ = false;
    // Without this the search would find the LF just skipped, and end - start_ would wrap to a
    // huge length.
    if (scanned_ < start_) scanned_ = start_;
  }
  const std::size_t end = text_.find_first_of("\r\n", scanned_);
  if (end == std::string::npos) {
    // The rest of a dropped line can pass the limit and be dropped again; discarding_ stays set
    // until its line end is found.
    if (text_.size() - start_ > max_line_bytes_) {
      // Drop what there is; the rest of the line is skipped as it comes.
      discarding_ = true;
      text_.clear();
      start_ = scanned_ = 0;
    } else {
      scanned_ = text_.size();
      Compact();
    }
    return false;
  }
  line.too_long = discarding_ || end - start_ > max_line_bytes_;
  if (!line.too_long) line.text.assign(text_, start_, end - start_);
  discarding_ = false;
  start_ = end + 1;
  if (text_[end] == '\r') {
    if (start_ < text_.size()) {
      if (text_[start_] == '\n') ++start_;
    } else {
      skip_lf_ = true;
    }
  }
  scanned_ = start_;
  Compact();
  return true;
}

void LineReader::Compact() {
  // Waiting until at least half is used means an erase never moves more bytes than it removes: of
  // 10 bytes, start_ 6 erases and start_ 4 does not. scanned_ must not be below start_ here, or
  // the subtraction would wrap.
  if (start_ > 0 && start_ * 2 >= text_.size()) {
    text_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
}

}  // namespace lumora::bridge
