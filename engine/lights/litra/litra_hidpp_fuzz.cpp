// libFuzzer target for the HID++ 2.0 replies of Litra lights: each request the state and serial
// readers make is answered with input reports, matched to the request as the HID link matches
// them (several reads per request, each read as long as the input piece), and the readers turn
// the matched replies into power, brightness, temperature and the serial text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/lights/litra/hidpp_reply.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/lights/litra/litra_readers.h"
#include "testing/fuzz/fuzz_http.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora;
using namespace lumora::litra;

class FuzzLitraLink final : public ILitraLink {
 public:
  explicit FuzzLitraLink(fuzz::FuzzInput& in) : in_(in) {}

  core::Task<LitraAck> SendReportAsync(Report report, core::CancellationToken) override {
    co_return HidppReply::ToAck(Exchange(report).first);
  }
  core::Task<std::optional<Report>> QueryReportAsync(Report request,
                                                     core::CancellationToken) override {
    auto [kind, reply] = Exchange(request);
    if (kind != HidppReplyKind::Reply) co_return std::nullopt;
    co_return reply;
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  // The HID link's exchange: up to four reads of a 20-byte buffer, the first that matches wins.
  std::pair<HidppReplyKind, Report> Exchange(const Report& request) {
    for (int i = 0; i < 4 && !in_.Empty(); ++i) {
      const Report piece = in_.Bytes(in_.Byte() % 21);
      Report buffer(20, 0);
      std::copy(piece.begin(), piece.end(), buffer.begin());
      const HidppReplyKind kind = HidppReply::Classify(request, buffer, piece.size());
      if (kind != HidppReplyKind::None) return {kind, buffer};
    }
    return {HidppReplyKind::None, {}};
  }

  fuzz::FuzzInput& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::uint8_t which = in.Byte();
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  auto link = std::make_shared<FuzzLitraLink>(in);
  if ((which & 1) != 0) {
    fuzz::RunTask(executor, clock, LitraSerialReader::ReadAsync(link, {}));
    return 0;
  }
  static const LitraModel model = *LitraModel::ByProductId(0xC903);
  auto read = [](std::shared_ptr<ILitraLink> l) -> core::Task<void> {
    const LitraReadState state = co_await LitraStateReader::ReadAsync(l, model, {});
    if (state.BrightnessPercent) {
      fuzz::Check(*state.BrightnessPercent >= 0 && *state.BrightnessPercent <= 100);
    }
  };
  fuzz::RunTask(executor, clock, read(link));
  return 0;
}
