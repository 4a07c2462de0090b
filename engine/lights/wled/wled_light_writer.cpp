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
  writer->scope_.Start(writer->SendLoop(), "wled send loop");
  return writer;
}

WledLightWriter::WledLightWriter(std::shared_ptr<IWledClient> client, core::Executor executor,
                                 FailureCallback on_failure)
    : client_(std::move(client)), on_failure_(std::move(on_failure)), scope_(std::move(executor)) {
  idle_.TrySetResult();
}

WledLightWriter::~WledLightWriter() = default;

template <class Fill>
void WledLightWriter::Enqueue(Fill fill) {
  core::Completion<> wake;
  {
    std::lock_guard lock(mu_);
    // A setter must return at once: after disposal there is no loop left to send it.
    if (stopping_) return;
    if (idle_.IsCompleted()) idle_ = core::Completion<>();
    fill();
    signaled_ = true;
    wake = wake_;
  }
  wake.TrySetResult();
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
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    idle = idle_;
  }
  co_await idle.Wait(token);
}

core::Task<void> WledLightWriter::SendLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    core::Completion<> wake;
    bool go = false;
    {
      std::lock_guard lock(mu_);
      if (signaled_) {
        signaled_ = false;
        go = true;
      } else {
        wake_ = core::Completion<>();
        wake = wake_;
      }
    }
    if (!go) {
      try {
        co_await wake.Wait(stop);
      } catch (const core::OperationCanceled&) {
        co_return;
      }
      continue;
    }

    std::optional<WledStateUpdate> update;
    {
      std::lock_guard lock(mu_);
      if (pending_power_ || pending_brightness_ || pending_colour_ || pending_cct_) {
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
    if (update) {
      bool last_pass = false;
      std::exception_ptr failure;
      try {
        co_await client_->SetStateAsync(std::move(*update), stop);
      } catch (const core::OperationCanceled&) {
        if (stop.IsCancellationRequested()) {
          last_pass = true;
        } else {
          failure = std::current_exception();
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && on_failure_) on_failure_(failure);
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
      if (last_pass) co_return;
    }
    core::Completion<> idle;
    {
      std::lock_guard lock(mu_);
      if (!pending_power_ && !pending_brightness_ && !pending_colour_ && !pending_cct_) {
        idle = idle_;
      }
    }
    idle.TrySetResult();
  }
}

core::Task<void> WledLightWriter::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  co_await scope_.DisposeAsync();
  // Nothing will send what is left: release whoever waits for it.
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    idle = idle_;
  }
  idle.TrySetResult();
}

}  // namespace lumora::wled
