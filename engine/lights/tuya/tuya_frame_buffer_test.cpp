/*
 * Drives the buffer the way a stream reader does, filling Free, committing and then taking frames.
 * The cases cover junk before a frame, split and adjacent frames, growth, and recovery after an
 * excessive length.
 */
#include "engine/lights/tuya/tuya_frame_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_frame_codec.h"

namespace lumora::tuya {
namespace {

void Feed(TuyaFrameBuffer& buffer, ByteView bytes) {
  std::size_t done = 0;
  // Free may offer less room than the input needs, so the copy goes in pieces; it is never empty,
  // so each pass advances.
  while (done < bytes.size()) {
    const auto free = buffer.Free();
    const std::size_t n = std::min(free.size(), bytes.size() - done);
    std::memcpy(free.data(), bytes.data() + done, n);
    buffer.Commit(n);
    done += n;
  }
}

TEST(TuyaFrameBufferTest, GarbageWithoutAPrefixKeepsOnlyItsLastThreeBytes) {
  TuyaFrameBuffer buffer;
  // The last three bytes match the start of the prefix 00 00 55 AA, so 7 of the 10 are dropped.
  const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 0, 0, 0x55};
  Feed(buffer, garbage);
  EXPECT_FALSE(buffer.TryTakeFrame());
  EXPECT_EQ(buffer.Held(), 3u);
  // Those three bytes begin the frame that follows them.
  const Bytes frame = TuyaFrameCodec::Pack55AA(1, 8, AsBytes("hi"), {}, 0);
  // The buffer already holds the frame's first three bytes, so only the rest is fed.
  Feed(buffer, ByteView(frame).subspan(3));
  const auto taken = buffer.TryTakeFrame();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, frame);
  EXPECT_EQ(buffer.Held(), 0u);
}

TEST(TuyaFrameBufferTest, FramesArriveByteByByteAndBackToBack) {
  TuyaFrameBuffer buffer;
  const Bytes a = TuyaFrameCodec::Pack55AA(1, 8, AsBytes("first"), {}, 0);
  const Bytes b =
      TuyaFrameCodec::Pack6699(2, 8, AsBytes("second"), AsBytes("0123456789abcdef"), Bytes(12, 1));
  // Two stray bytes ahead of the first frame must be skipped.
  Bytes stream{9, 9};
  stream.insert(stream.end(), a.begin(), a.end());
  stream.insert(stream.end(), b.begin(), b.end());
  std::vector<Bytes> out;
  for (std::uint8_t byte : stream) {
    Feed(buffer, ByteView(&byte, 1));
    while (auto f = buffer.TryTakeFrame()) out.push_back(*f);
  }
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], a);
  EXPECT_EQ(out[1], b);
}

TEST(TuyaFrameBufferTest, GrowsToExactlyALargeFrame) {
  TuyaFrameBuffer buffer;
  const Bytes big = TuyaFrameCodec::Pack55AA(1, 8, Bytes(3000, 0x41), {}, 0);
  // 20 bytes are enough to read the frame's length but not to complete it, so the buffer grows
  // from 1024 before the rest arrives.
  Feed(buffer, ByteView(big).first(20));
  EXPECT_FALSE(buffer.TryTakeFrame());
  EXPECT_EQ(buffer.Capacity(), big.size());
  Feed(buffer, ByteView(big).subspan(20));
  const auto taken = buffer.TryTakeFrame();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->size(), big.size());
}

TEST(TuyaFrameBufferTest, AnOversizedClaimIsReportedOnceAndReadingResynchronises) {
  TuyaFrameBuffer buffer;
  // A bare 16-byte header whose last four bytes, 0x1388, claim a length of 5000.
  Bytes stream{0x00, 0x00, 0x55, 0xAA, 0, 0, 0, 1, 0, 0, 0, 8, 0x00, 0x00, 0x13, 0x88};
  const Bytes good = TuyaFrameCodec::Pack55AA(2, 8, AsBytes("ok"), {}, 0);
  stream.insert(stream.end(), good.begin(), good.end());
  Feed(buffer, stream);
  try {
    buffer.TryTakeFrame();
    FAIL();
  } catch (const TuyaProtocolException& e) {
    EXPECT_STREQ(e.what(), "Frame claims 5000 bytes.");
  }
  // The failed call dropped only the four prefix bytes. The other 12 hold no prefix, so this
  // search skips them and lands on the good frame.
  const auto taken = buffer.TryTakeFrame();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, good);
}

}  // namespace
}  // namespace lumora::tuya
