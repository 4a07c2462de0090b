/*
 * Checks that the line reader gives the same lines however its input is cut into reads. One table
 * of inputs is run twice, first through a read function that always has data and then through one
 * that answers kWouldBlock before every piece. A separate test streams a line far over the limit
 * to see that it is refused once and that the next message still arrives.
 */
#include "bridge/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumora::bridge {
namespace {

using namespace std::string_literals;

// Hands out `input` in pieces of at most `chunk` bytes, so that line ends, marks and UTF-8
// sequences fall across reads.
LineReader::ReadFn Chunks(std::string input, std::size_t chunk) {
  // LineReader keeps the read function in a std::function, which may copy the lambda; the shared
  // position lets all copies go on from the same place.
  auto pos = std::make_shared<std::size_t>(0);
  return [input = std::move(input), chunk, pos](char* buffer, std::size_t capacity) {
    // Once the input is used up this is 0, which the reader takes as the end of input, so `chunk`
    // itself must not be 0.
    const std::size_t n = std::min({chunk, capacity, input.size() - *pos});
    std::memcpy(buffer, input.data() + *pos, n);
    *pos += n;
    return n;
  };
}

// An over-long line has no text, so a marker stands in for it and one list of strings can show
// both kinds of line.
std::vector<std::string> ReadAll(LineReader& reader) {
  std::vector<std::string> lines;
  while (auto line = reader.ReadLine()) lines.push_back(line->too_long ? "<too long>" : line->text);
  return lines;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LineReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineReaderTest, YieldsTheMessageLines) {
  const Case& c = GetParam();
  // One byte a read splits every CRLF and every multi-byte character, three bytes split some of
  // them, and the last size hands over the whole input at once.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.input.size() + 1}) {
    LineReader reader(Chunks(c.input, chunk), 16);
    EXPECT_EQ(ReadAll(reader), c.lines) << "read " << chunk << " bytes at a time";
  }
}

// As Chunks, with nothing to read (kWouldBlock) before every piece, as a pipe read without
// waiting answers between the agent's writes.
LineReader::ReadFn ChunksWithPauses(std::string input, std::size_t chunk) {
  auto inner = Chunks(std::move(input), chunk);
  auto paused = std::make_shared<bool>(false);
  return [inner, paused](char* buffer, std::size_t capacity) {
    // The flag flips on each call: the first call sets it and answers that nothing is there, the
    // second clears it and reads. The final read of 0 bytes has a pause before it as well.
    if (!std::exchange(*paused, true)) return LineReader::kWouldBlock;
    *paused = false;
    return inner(buffer, capacity);
  };
}

TEST_P(LineReaderTest, KeepsWhatItHasWhenAReadMustWait) {
  const Case& c = GetParam();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.input.size() + 1}) {
    LineReader reader(ChunksWithPauses(c.input, chunk), 16);
    std::vector<std::string> lines;
    std::size_t waits = 0;
    // The bound keeps a reader that never reports the end from hanging the test. A 17-byte line
    // read byte by byte needs 18 waits, one line and one end, so 20 of the 76 steps allowed.
    for (std::size_t step = 0; step < 4 * c.input.size() + 8; ++step) {
      auto next = reader.TryReadLine();
      if (!next) {
        ++waits;
        continue;
      }
      // The outer optional holds a value but the inner one is empty: this is the end of input, not
      // a wait.
      if (!*next) break;
      lines.push_back((*next)->too_long ? "<too long>" : (*next)->text);
    }
    EXPECT_EQ(lines, c.lines) << "read " << chunk << " bytes at a time";
    EXPECT_GT(waits, 0U);
  }
}

// Inputs with NUL bytes carry the s suffix, because a std::string made from a plain literal would
// stop at the first NUL. The limit is 16 bytes of decoded text, so the 16-character line fits and
// the one with an X after it does not.
INSTANTIATE_TEST_SUITE_P(
    Input, LineReaderTest,
    ::testing::Values(
        Case{"BlankLinesSkipped", "{\"a\":1}\n\n   \n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}},
        Case{"LastLineWithoutEnd", "one\ntwo", {"one", "two"}},
        Case{"EveryLineEnd", "a\r\nb\rc\nd\r\n\r\ne\r", {"a", "b", "c", "d", "e"}},
        Case{"UnicodeWhiteSpaceIsBlank", "\t\xC2\xA0\xE3\x80\x80\nx\n", {"x"}},
        Case{"Utf8MarkDropped", "\xEF\xBB\xBF{}\n", {"{}"}},
        Case{"MarkOnlyAtTheStart",
             "a\n\xEF\xBB\xBF"
             "b\n",
             {"a",
              "\xEF\xBB\xBF"
              "b"}},
        Case{"Utf16LittleEndian", "\xFF\xFE{\0\xE9\0}\0\n\0x\0"s, {"{\xC3\xA9}", "x"}},
        Case{"Utf16BigEndianSurrogates",
             "\xFE\xFF\0a\xD8\x3D\xDE\x00\0\r\0\n"s,
             {"a\xF0\x9F\x98\x80"}},
        Case{"Utf32LittleEndian", "\xFF\xFE\0\0z\0\0\0\n\0\0\0"s, {"z"}},
        Case{"InvalidUtf8Replaced",
             "a\xFF"
             "b\xE2\x82\n",
             {"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"}},
        Case{"SequenceBrokenInTheNextRead",
             "\xE2\x82"
             "A\n",
             {"\xEF\xBF\xBD"
              "A"}},
        Case{"LongLinesRefused",
             "0123456789abcdefX\nshort\n0123456789abcdef0123456789\r\nok\nlast-line-too-long",
             {"<too long>", "short", "<too long>", "ok", "<too long>"}},
        Case{"LimitItselfFits", "0123456789abcdef\n", {"0123456789abcdef"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, RefusesAHugeLineAndGoesOn) {
  // 64 MiB of one line, then a message: the reader must skip the line as it streams past.
  const std::size_t huge = 64u << 20;
  std::size_t sent = 0;
  const std::string tail = "\n{\"id\":1}\n";
  std::size_t tail_sent = 0;
  LineReader reader(
      [&](char* buffer, std::size_t capacity) -> std::size_t {
        if (sent < huge) {
          const std::size_t n = std::min(capacity, huge - sent);
          std::memset(buffer, 'x', n);
          sent += n;
          return n;
        }
        const std::size_t n = std::min(capacity, tail.size() - tail_sent);
        std::memcpy(buffer, tail.data() + tail_sent, n);
        tail_sent += n;
        return n;
      },
      16u << 20);
  // With reads of 64 KiB the line takes 1024 of them, and the held text passes 16 MiB after every
  // 257. The 253 reads left after the third drop would fit the limit, so the line is refused only
  // because the reader remembers the earlier drops.
  auto first = reader.ReadLine();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->too_long);
  EXPECT_TRUE(first->text.empty());
  auto second = reader.ReadLine();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, "{\"id\":1}");
  EXPECT_FALSE(reader.ReadLine());
}

}  // namespace
}  // namespace lumora::bridge
