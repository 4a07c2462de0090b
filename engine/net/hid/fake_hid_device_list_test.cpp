/*
 * Exercises the in-memory HID list through its public interface: replugging, connection counts,
 * report order and latency. The timing tests run against the real steady clock.
 */
#include "engine/net/hid/fake_hid_device_list.h"

#include <gtest/gtest.h>

#include "engine/net/hid/hid_errors.h"

namespace lumora::hid {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

HidDeviceInfo At(std::string path) { return HidDeviceInfo{.VendorId = 1, .Path = std::move(path)}; }

HidResponder Answer(std::uint8_t b) {
  return [b](std::span<const std::uint8_t>) { return std::vector<Bytes>{{b}}; };
}

std::optional<std::uint8_t> ReadByte(IHidConnection& c) {
  Bytes buffer(8, 0);
  const auto n = c.Read(buffer, 1s);
  // Only a timeout gives nullopt; an HidIoError passes through to the caller.
  if (!n) return std::nullopt;
  return buffer[0];
}

TEST(FakeHidDeviceListTest, UnplugFailsOpenConnectionsAndAReplugIsADeviceAnew) {
  FakeHidDeviceList list;
  int changes = 0;
  auto sub = list.Changed().Subscribe([&] { ++changes; });
  list.Plug(At("/a"), Answer(1));
  auto before = list.Open("/a");
  before->Write(Bytes{0}, 1s);
  EXPECT_EQ(ReadByte(*before), 1);

  EXPECT_TRUE(list.Unplug("/a"));
  EXPECT_THROW(before->Write(Bytes{0}, 1s), HidIoError);
  EXPECT_THROW(ReadByte(*before), HidIoError);
  EXPECT_THROW(list.Open("/a"), HidIoError);
  EXPECT_TRUE(list.Enumerate().empty());

  list.Plug(At("/a"), Answer(2));
  auto after = list.Open("/a");
  after->Write(Bytes{0}, 1s);
  EXPECT_EQ(ReadByte(*after), 2);
  EXPECT_THROW(before->Write(Bytes{0}, 1s), HidIoError);  // an old connection stays dead
  // One each for the plug, the unplug and the second plug.
  EXPECT_EQ(changes, 3);
  // The failed Open in between threw before it was counted.
  EXPECT_EQ(list.OpensAt("/a"), 2u);
}

TEST(FakeHidDeviceListTest, CountsConnectionsUntilClosedOrDropped) {
  FakeHidDeviceList list;
  // An empty responder is allowed: writes succeed and queue no answer.
  list.Plug(At("/a"), {});
  auto one = list.Open("/a");
  auto two = list.Open("/a");
  EXPECT_EQ(list.OpenConnections(), 2u);
  one->Close();
  EXPECT_EQ(list.OpenConnections(), 1u);
  // Dropping the handle without Close must lower the count as well.
  two.reset();
  EXPECT_EQ(list.OpenConnections(), 0u);
}

TEST(FakeHidDeviceListTest, ASilentDeviceTimesOutAndNotificationsArriveInOrder) {
  FakeHidDeviceList list;
  list.Plug(At("/a"), Answer(9));
  auto c = list.Open("/a");
  // Returns at once instead of after 1 s, because a read does not wait on an empty inbox.
  EXPECT_EQ(ReadByte(*c), std::nullopt);
  // Queued before the write, so 7 must be read ahead of the answer 9.
  list.Notify("/a", {7});
  c->Write(Bytes{0}, 1s);
  EXPECT_EQ(ReadByte(*c), 7);
  EXPECT_EQ(ReadByte(*c), 9);
}

TEST(FakeHidDeviceListTest, LatencyHoldsTheAnswerBackUntilItsTime) {
  FakeHidDeviceList list;
  list.Plug(At("/a"), Answer(3), 30ms);
  auto c = list.Open("/a");
  c->Write(Bytes{0}, 1s);
  Bytes buffer(8, 0);
  EXPECT_EQ(c->Read(buffer, 5ms), std::nullopt);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(c->Read(buffer, 1s), 1u);
  // The bound lies well under the 1 s timeout, which shows that the read ends when the answer is
  // ready and not at its deadline.
  EXPECT_LE(std::chrono::steady_clock::now() - started, 500ms);
}

}  // namespace
}  // namespace lumora::hid
