// libFuzzer target for what a Razer light sends. Even first byte: the TCP control stream, in
// chunks whose sizes the input picks, cut into replies by the client as the connection does,
// each reply read for the hardware address. Odd: the set-up characteristic's answers over
// Bluetooth (the network scan).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/lights/razer/razer_key_light_client.h"
#include "engine/lights/razer/razer_protocol.h"
#include "engine/lights/razer/razer_provisioning.h"
#include "testing/fuzz/fuzz_kit.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using lumora::fuzz::Check;

// Hands out the chunks one per read, then reports the stream closed.
class ChunkLink final : public razer::IRazerLightConnection {
 public:
  explicit ChunkLink(std::deque<std::vector<std::uint8_t>> chunks) : chunks_(std::move(chunks)) {}
  core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                        core::CancellationToken) override {
    if (chunks_.empty()) co_return 0;
    const auto chunk = std::move(chunks_.front());
    chunks_.pop_front();
    const std::size_t n = std::min(chunk.size(), buffer.size());
    std::copy_n(chunk.begin(), n, buffer.begin());
    co_return n;
  }
  core::Task<void> WriteAsync(std::span<const std::uint8_t>, core::CancellationToken) override {
    co_return;
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  std::deque<std::vector<std::uint8_t>> chunks_;
};

void ReadStream(fuzz::FuzzInput& in) {
  std::deque<std::vector<std::uint8_t>> chunks;
  while (!in.Empty()) {
    auto chunk = in.Piece();
    // A read never answers nothing but at the end of the stream.
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
  }
  ChunkLink link(std::move(chunks));
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  razer::RazerKeyLightClient client(link, clock);
  // Every reply takes at least one byte of the stream, so this ends.
  for (;;) {
    razer::Bytes reply;
    try {
      reply = executor.Run(client.ReadReplyAsync({}));
    } catch (const razer::RazerIoError&) {
      return;
    }
    Check(reply.size() >= razer::RazerProtocol::kMinFrameLength);
    Check(reply[0] == razer::RazerProtocol::kStart &&
          reply[1] == razer::RazerProtocol::kReplyKind);
    Check(reply.size() == (std::size_t{reply[2]} << 8 | reply[3]));
    if (const auto mac = razer::RazerProtocol::TryParseMacFromReply(reply))
      Check(mac->size() == 17);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using razer::RazerProvisioningProtocol;
  fuzz::FuzzInput in(data, size);
  if (in.Byte() % 2 == 0) {
    ReadStream(in);
    return 0;
  }
  const auto bytes = in.RestView();
  for (const std::uint8_t command :
       {RazerProvisioningProtocol::kWifiScan, RazerProvisioningProtocol::kApply}) {
    (void)RazerProvisioningProtocol::IsReplyFor(bytes, command);
  }
  (void)RazerProvisioningProtocol::ParseWifiList(bytes);
  return 0;
}
