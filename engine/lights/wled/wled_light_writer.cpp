/*
 * Merges requested light values and sends them to the device from one loop. The Request methods
 * only edit the shared pending values, with newer values replacing older ones. SendPass takes
 * everything pending, builds one update, awaits the client, and then lands what it carried,
 * whether or not the send failed. The target segment is kept beside the values and is read at the
 * moment they are taken.
 */
#include "engine/lights/wled/wled_light_writer.h"

#include <stdexcept>
#include <utility>

namespace lumora::wled {

using core::LightStateField;

std::shared_ptr<WledLightWriter> WledLightWriter::Create(std::shared_ptr<IWledClient> client,
                                                         core::Executor executor,
                                                         FailureCallback on_failure) {
  if (!client) throw std::invalid_argument("client");
  std::shared_ptr<WledLightWriter> writer(
      new WledLightWriter(std::move(client), std::move(executor), std::move(on_failure)));
  // Begun only once the writer is complete and owned, because the loop's pass runs on the raw this
  // captured by the constructor.
  writer->values_.Begin();
  return writer;
}

WledLightWriter::WledLightWriter(std::shared_ptr<IWledClient> client, core::Executor executor,
                                 FailureCallback on_failure)
    : ValueWriterFront(std::move(executor), {.name = "wled send loop"},
                       [this](core::CancellationToken stop) { return SendPass(stop); }),
      client_(std::move(client)),
      on_failure_(std::move(on_failure)) {}

WledLightWriter::~WledLightWriter() = default;

lights::kit::Fields WledValues::Carried() const {
  // on_with_brightness is left out, so an on that rides with a brightness is never reported as a
  // power change.
  return lights::kit::Fields{}
      .Add(LightStateField::Power, power.has_value())
      .Add(LightStateField::Brightness, brightness.has_value())
      .Add(LightStateField::Colour, colour.has_value())
      .Add(LightStateField::Temperature, cct.has_value());
}

void WledLightWriter::SetWhite(Values& v, int cct, bool white_channel) {
  // Overwrites any pending colour: the white channel alone at 255, or full red, green and blue
  // with white at 0.
  v.colour = white_channel ? Colour{0, 0, 0, 255} : Colour{255, 255, 255, 0};
  v.cct = cct;
}

// A setter returns at once: after disposal there is no loop left to send it.
void WledLightWriter::RequestOnOff(bool on) {
  values_.Request([&](Values& v) { v.power = on; });
}

void WledLightWriter::RequestBrightness(int bri, bool on) {
  // Leaves power alone, so a pending RequestOnOff(false) still wins: with brightness 102 and on
  // true the pass sends on false, bri 102.
  values_.Request([&](Values& v) {
    v.brightness = bri;
    v.on_with_brightness = on;
  });
}

void WledLightWriter::RequestOnOffAndBrightness(bool on, int bri) {
  values_.Request([&](Values& v) {
    v.power = on;
    v.brightness = bri;
  });
}

void WledLightWriter::RequestColour(int r, int g, int b, int w) {
  // A pending cct stays and goes out with the new colour.
  values_.Request([&](Values& v) { v.colour = Colour{r, g, b, w}; });
}

void WledLightWriter::RequestWhite(int cct, bool white_channel) {
  values_.Request([&](Values& v) { SetWhite(v, cct, white_channel); });
}

void WledLightWriter::RequestOnWithWhite(int cct, bool white_channel, std::optional<int> bri) {
  values_.Request([&](Values& v) {
    v.power = true;
    // Without a brightness, one already pending is kept.
    if (bri) v.brightness = *bri;
    SetWhite(v, cct, white_channel);
  });
}

void WledLightWriter::SetTargetSegment(std::optional<int> segment) {
  values_.WithLock([&](Values&) { target_segment_ = segment; });
}

core::Task<bool> WledLightWriter::SendPass(core::CancellationToken stop) {
  std::optional<int> segment_id;
  // Reading the segment inside Take pairs it with the values taken; a later change affects only
  // later passes.
  const Values taken = values_.Take([&] { segment_id = target_segment_; });
  if (taken.Carried().Empty()) co_return true;
  WledStateUpdate update;
  // An explicit power change comes first, then the on that came with a brightness; a colour alone
  // leaves "on" out.
  update.On =
      taken.power ? taken.power : (taken.brightness ? taken.on_with_brightness : std::nullopt);
  update.Brightness = taken.brightness;
  update.Transition = 0;
  // A change of power or brightness alone writes no segment, so it does not reset the effect.
  if (taken.colour || taken.cct) {
    WledSegmentUpdate segment;
    segment.Id = segment_id;
    if (taken.colour) {
      const Colour& c = *taken.colour;
      segment.Colours = std::vector<std::vector<int>>{{c[0], c[1], c[2], c[3]}};
    }
    segment.Cct = taken.cct;
    segment.Effect = 0;
    update.Segment = std::move(segment);
  }
  const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
      client_->SetStateAsync(std::move(update), stop), stop);
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  // Reached after a failure too, otherwise the quantities would stay outstanding and waiters for
  // idle would hang.
  values_.Land(taken.Carried());
  co_return !outcome.stopped;
}

}  // namespace lumora::wled
