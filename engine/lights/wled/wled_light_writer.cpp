#include "engine/lights/wled/wled_light_writer.h"

#include <stdexcept>
#include <utility>

namespace lumora::wled {

namespace {
using core::LightStateField;
constexpr std::size_t kPower = 0, kBrightness = 1, kColour = 2, kCct = 3;
}  // namespace

std::shared_ptr<WledLightWriter> WledLightWriter::Create(std::shared_ptr<IWledClient> client,
                                                         core::Executor executor,
                                                         FailureCallback on_failure) {
  if (!client) throw std::invalid_argument("client");
  std::shared_ptr<WledLightWriter> writer(
      new WledLightWriter(std::move(client), std::move(executor), std::move(on_failure)));
  writer->writer_.Begin();
  return writer;
}

WledLightWriter::WledLightWriter(std::shared_ptr<IWledClient> client, core::Executor executor,
                                 FailureCallback on_failure)
    : client_(std::move(client)),
      on_failure_(std::move(on_failure)),
      writer_(mu_, std::move(executor), {.name = "wled send loop"},
              {[this] { return OwedLocked(); },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {}

WledLightWriter::~WledLightWriter() = default;

template <class Fill>
void WledLightWriter::Enqueue(Fill fill) {
  // A setter returns at once: after disposal there is no loop left to send it.
  writer_.Request(fill);
}

bool WledLightWriter::OwedLocked() const {
  return pending_power_ || pending_brightness_ || pending_colour_ || pending_cct_;
}

void WledLightWriter::SetWhiteLocked(int cct, bool white_channel) {
  pending_colour_ = white_channel ? Colour{0, 0, 0, 255} : Colour{255, 255, 255, 0};
  pending_cct_ = cct;
}

void WledLightWriter::RequestOnOff(bool on) {
  Enqueue([&] { pending_power_ = on; });
}

void WledLightWriter::RequestBrightness(int bri, bool on) {
  Enqueue([&] {
    pending_brightness_ = bri;
    pending_on_with_brightness_ = on;
  });
}

void WledLightWriter::RequestOnOffAndBrightness(bool on, int bri) {
  Enqueue([&] {
    pending_power_ = on;
    pending_brightness_ = bri;
  });
}

void WledLightWriter::RequestColour(int r, int g, int b, int w) {
  Enqueue([&] { pending_colour_ = Colour{r, g, b, w}; });
}

void WledLightWriter::RequestWhite(int cct, bool white_channel) {
  Enqueue([&] { SetWhiteLocked(cct, white_channel); });
}

void WledLightWriter::RequestOnWithWhite(int cct, bool white_channel, std::optional<int> bri) {
  Enqueue([&] {
    pending_power_ = true;
    if (bri) pending_brightness_ = *bri;
    SetWhiteLocked(cct, white_channel);
  });
}

void WledLightWriter::SetTargetSegment(std::optional<int> segment) {
  std::lock_guard lock(mu_);
  target_segment_ = segment;
}

bool WledLightWriter::HasOutstanding(LightStateField field) const {
  std::lock_guard lock(mu_);
  switch (field) {
    case LightStateField::Power:
      return pending_power_.has_value() || in_flight_[kPower];
    case LightStateField::Brightness:
      return pending_brightness_.has_value() || in_flight_[kBrightness];
    case LightStateField::Temperature:
      return pending_cct_.has_value() || in_flight_[kCct];
    case LightStateField::Colour:
      return pending_colour_.has_value() || in_flight_[kColour];
  }
  return false;
}

core::Task<void> WledLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

core::Task<bool> WledLightWriter::SendPass(core::CancellationToken stop) {
  std::optional<WledStateUpdate> update;
  {
    std::lock_guard lock(mu_);
    if (OwedLocked()) {
      update.emplace();
      update->On = pending_power_
                       ? pending_power_
                       : (pending_brightness_ ? pending_on_with_brightness_ : std::nullopt);
      update->Brightness = pending_brightness_;
      update->Transition = 0;
      if (pending_colour_ || pending_cct_) {
        WledSegmentUpdate segment;
        segment.Id = target_segment_;
        if (pending_colour_) {
          const Colour& c = *pending_colour_;
          segment.Colours = std::vector<std::vector<int>>{{c[0], c[1], c[2], c[3]}};
        }
        segment.Cct = pending_cct_;
        segment.Effect = 0;
        update->Segment = std::move(segment);
      }
      in_flight_ = {pending_power_.has_value(), pending_brightness_.has_value(),
                    pending_colour_.has_value(), pending_cct_.has_value()};
      pending_power_.reset();
      pending_on_with_brightness_.reset();
      pending_brightness_.reset();
      pending_colour_.reset();
      pending_cct_.reset();
    }
  }
  if (!update) co_return true;
  const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
      client_->SetStateAsync(std::move(*update), stop), stop);
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  std::vector<LightStateField> carried;
  {
    std::lock_guard lock(mu_);
    if (in_flight_[kPower]) carried.push_back(LightStateField::Power);
    if (in_flight_[kBrightness]) carried.push_back(LightStateField::Brightness);
    if (in_flight_[kColour]) carried.push_back(LightStateField::Colour);
    if (in_flight_[kCct]) carried.push_back(LightStateField::Temperature);
  }
  if (!carried.empty()) sent_.Raise(carried);
  {
    std::lock_guard lock(mu_);
    in_flight_ = {};
  }
  co_return !outcome.stopped;
}

core::Task<void> WledLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::wled
