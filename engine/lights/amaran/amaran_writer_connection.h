// An amaran light's link with a writer of its own: requests queue in the writer and count as the
// light's activity, and a status of the light's lamp is traced when it changed and fed back to
// the writer before it reaches the light.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/lights/amaran/i_amaran_light_connection.h"

namespace lumora::amaran {

class AmaranWriterConnection : public IAmaranLightConnection {
 public:
  core::Event<TelinkStatus>& StateReceived() override { return state_received_; }
  bool HasOutstanding(core::LightStateField field) const override {
    return writer_->HasOutstanding(field);
  }
  core::Task<void> WaitForIdleAsync(core::CancellationToken token) override {
    return writer_->WaitForIdleAsync(token);
  }
  core::Event<std::vector<core::LightStateField>>* Sent() override { return &writer_->Sent(); }
  void RequestLook(std::optional<bool> power, std::optional<int> intensity,
                   std::optional<Frame> frame) override {
    Command([&](AmaranLightWriter& w) { w.QueueLook(power, intensity, std::move(frame), true); });
  }
  void RequestOnOff(bool on) override {
    Command([&](AmaranLightWriter& w) { w.RequestOnOff(on); });
  }
  void RequestBrightness(int intensity) override {
    Command([&](AmaranLightWriter& w) { w.RequestBrightness(intensity); });
  }
  void RequestCct(int kelvin, int intensity, int tint) override {
    Command([&](AmaranLightWriter& w) { w.RequestCct(kelvin, intensity, tint); });
  }
  void RequestHsi(int hue, int saturation, int intensity) override {
    Command([&](AmaranLightWriter& w) { w.RequestHsi(hue, saturation, intensity); });
  }
  void RequestTransientBrightness(int intensity, std::optional<bool> power) override {
    Command([&](AmaranLightWriter& w) { w.RequestTransientBrightness(intensity, power); });
  }
  void EndTransient(int intensity, bool on) override {
    Command([&](AmaranLightWriter& w) { w.EndTransient(intensity, on); });
  }

  AmaranLightWriter& Writer() { return *writer_; }

 protected:
  // The writer sends to `unicast` through `client`'s answer; none activity: a keeper of its own
  // on the clock, with an interactive launch noted. The clock must outlive the connection.
  AmaranWriterConnection(AmaranLightWriter::CurrentClient client, std::uint16_t unicast,
                         std::string light_id, std::shared_ptr<core::LightLinkActivity> activity,
                         core::IClock& clock, core::Executor executor);

  // A status of this light's lamp, through `client`.
  void Readback(const std::shared_ptr<AmaranProxyClient>& client, const TelinkStatus& status);

  const std::uint16_t unicast_;
  const std::string light_id_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  const std::unique_ptr<AmaranLightWriter> writer_;

 private:
  // The request goes to the writer, then counts as the light's activity.
  template <class Call>
  void Command(Call call) {
    call(*writer_);
    activity_->RecordCommand(light_id_);
  }

  core::Event<TelinkStatus> state_received_;
  std::mutex mu_;
  std::optional<std::string> last_readback_;
};

}  // namespace lumora::amaran
