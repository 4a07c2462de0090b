/*
 * Turns the newest requested brightness and colour into HID++ reports. The Request methods only
 * change the pending values; the send loop then runs SendPass, which takes them all at once and
 * sends brightness, then power, then the zones. SendAsync sends each group through LitraCommand,
 * logs one line for it and reduces its answers to one. Between passes the loop remembers the last
 * power state and whether the device rejects power commands, and so decides if the next colour
 * needs one. Each pass that is not stopped ends by landing its fields, which settles any waiting
 * power change.
 */
#include "engine/lights/litra/litra_backlight_writer.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/log/trace.h"
#include "engine/lights/litra/litra_command.h"
#include "engine/lights/litra/litra_log_text.h"

namespace lumora::litra {
using core::LightStateField;

// The base is constructed before features_, and the pass it is given reads features_, so no pass
// may run before the constructor's body.
LitraBacklightWriter::LitraBacklightWriter(std::shared_ptr<ILitraLink> link,
                                           LitraBacklightFeatures features, std::string light_id,
                                           core::Executor executor, core::IClock& clock,
                                           FailureCallback on_failure)
    : LitraWriterFront("backlight", std::move(link), std::move(light_id), std::move(executor),
                       clock, std::move(on_failure),
                       [this](core::CancellationToken stop) { return SendPass(stop); }),
      features_(features) {
  values_.Begin();
}

LitraBacklightWriter::~LitraBacklightWriter() = default;

// The level travels in the second parameter byte, the first being 0: 70 percent gives 00 46. The
// clamp turns 0 into 1, so this report never asks for 0 percent.
Report LitraBacklightWriter::BuildBrightness(const LitraBacklightFeatures& features, int percent) {
  return HidppReport::Build(features.BrightnessIndex, 0x2C,
                            {0, static_cast<std::uint8_t>(std::clamp(percent, 1, 100))});
}

Report LitraBacklightWriter::BuildPower(const LitraBacklightFeatures& features, bool on) {
  // Function 4 with software id 0x0B: the one request that does not carry 0x0C.
  return HidppReport::Build(features.BrightnessIndex, 0x4B, {static_cast<std::uint8_t>(on)});
}

// One colour followed by the zone numbers 1 to 7, so every zone gets the same; alpha is not sent.
// The list has to agree with kZoneCount, which the log line quotes.
Report LitraBacklightWriter::BuildZoneColour(const LitraBacklightFeatures& features,
                                             util::Color colour) {
  return HidppReport::Build(features.ZonesIndex, 0x6C,
                            {colour.R, colour.G, colour.B, 1, 2, 3, 4, 5, 6, 7});
}

Report LitraBacklightWriter::BuildFrameEnd(const LitraBacklightFeatures& features) {
  return HidppReport::Build(features.ZonesIndex, 0x7C, {0, 0, 1});
}

lights::kit::Fields LitraBacklightValues::Carried() const {
  return lights::kit::Fields{}
      .Add(LightStateField::Brightness, brightness.has_value())
      .Add(LightStateField::Power, colour.has_value())
      .Add(LightStateField::Colour, colour.has_value());
}

// Stored as given; the range is applied when the pass builds the report.
void LitraBacklightWriter::RequestBrightness(int percent) {
  Enqueue("brightness", Start::kNow, [&](Values& v) { v.brightness = percent; });
}

// Leaves power_requested alone, so a power request still pending survives a newer colour.
void LitraBacklightWriter::RequestColour(util::Color colour) {
  Enqueue("colour", Start::kNow, [&](Values& v) { v.colour = colour; });
}

void LitraBacklightWriter::RequestPowerAndColour(util::Color colour) {
  Enqueue("power and colour", Start::kNow, [&](Values& v) {
    v.colour = colour;
    // Makes the pass send the power command even when it matches the last one.
    v.power_requested = true;
  });
}

// Does not ask for power, so a power command goes out only if on or off differs from the
// remembered state.
void LitraBacklightWriter::RequestColourAndBrightness(util::Color colour, int percent) {
  Enqueue("colour and brightness", Start::kNow, [&](Values& v) {
    v.colour = colour;
    v.brightness = percent;
  });
}

// Power needs no check of its own: it is carried exactly when Colour is.
bool LitraBacklightWriter::HasAnyOutstanding() const {
  return HasOutstanding(LightStateField::Brightness) || HasOutstanding(LightStateField::Colour);
}

core::Task<LitraAck> LitraBacklightWriter::SendAsync(std::string label,
                                                     std::vector<Report> reports) {
  const core::CancellationToken stop = values_.Token();
  const core::TimePoint started = clock_.Now();
  std::vector<LitraAck> answers;
  std::exception_ptr failure;
  try {
    for (Report& r : reports) {
      // An answer other than Acknowledged does not end the loop; only an exception keeps the later
      // reports from being sent.
      answers.push_back(co_await LitraCommand::SendAsync(link_, std::move(r), clock_, stop));
    }
  } catch (const core::OperationCanceled&) {
    // The writer's own stop passes on without a log line. Any other cancellation is treated as a
    // failed send.
    if (!stop.IsCancellationRequested()) failure = std::current_exception();
    if (!failure) throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Covers the whole group, including pacing and the waits between busy retries.
  const std::string elapsed = WholeMilliseconds(clock_.Now() - started);
  if (failure) {
    const std::string text = FailureText(failure);
    const bool same = last_failure_ == text;
    last_failure_ = text;
    core::Trace::WriteLine("[litra " + light_id_ + "] sent " + label + ": failed after " + elapsed +
                           " ms, " + (same ? std::string("same error as before") : text));
    std::rethrow_exception(failure);
  }
  LitraAck result = LitraAck::Acknowledged;
  std::string outcome = "ok";
  // The first refusal becomes the result, while the log lists every answer: Acknowledged, NoReply
  // returns NoReply.
  const auto refused = std::find_if(answers.begin(), answers.end(),
                                    [](LitraAck a) { return a != LitraAck::Acknowledged; });
  if (refused != answers.end()) {
    result = *refused;
    outcome = "answered ";
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (i > 0) outcome += ", ";
      outcome += ToString(answers[i]);
    }
  }
  core::Trace::WriteLine("[litra " + light_id_ + "] sent " + label + ": " + outcome + " in " +
                         elapsed + " ms");
  // Reaching this point ends a run of failures, even if the answers were refusals, so the next
  // failure is logged in full.
  last_failure_.reset();
  co_return result;
}

// One pass over everything pending. It returns false only when the writer is stopping; a failed
// send is reported and still gives true.
core::Task<bool> LitraBacklightWriter::SendPass(core::CancellationToken stop) {
  const Values taken = values_.Take();
  const std::optional<int>& brightness = taken.brightness;
  const std::optional<util::Color>& colour = taken.colour;
  const bool power_requested = taken.power_requested;

  lights::kit::Fields written;
  std::optional<bool> delivered;
  std::exception_ptr failure;
  try {
    if (brightness) {
      // Added before the send, so a brightness that fails is landed too. The exception also skips
      // the colour of this pass.
      written.Add(LightStateField::Brightness);
      const int percent = std::clamp(*brightness, 1, 100);
      co_await SendAsync(fmt::format("brightness {}%", percent),
                         {BuildBrightness(features_, percent)});
    }
    if (colour) {
      written.Add(LightStateField::Colour);
      // Black is how off is expressed, so on or off follows from the colour channels; alpha plays
      // no part.
      const bool colour_on = colour->R != 0 || colour->G != 0 || colour->B != 0;
      bool power_good = true;
      // After a rejection the command is not sent again. Otherwise it is left out only if nobody
      // asked for it and the remembered state matches; an empty last_power_ never matches.
      const bool skip_power = power_rejected_ || (!power_requested && last_power_ == colour_on);
      if (!skip_power) {
        // Forgotten before the send, so if that throws, the next colour sends the power command
        // again.
        last_power_.reset();
        const Report power = BuildPower(features_, colour_on);
        const LitraAck ack =
            co_await SendAsync(fmt::format("backlight power {} ({})", colour_on ? "on" : "off",
                                           HidppReport::Hex(power, 5)),
                               {power});
        if (ack == LitraAck::Rejected) {
          power_rejected_ = true;
          core::Trace::WriteLine(
              "[litra " + light_id_ +
              "] backlight power command rejected with an HID++ error: not sending it again, "
              "off stays a black colour");
        }
        // Rejected counts as good because black or coloured zones then do the switching by
        // themselves.
        power_good = ack == LitraAck::Acknowledged || ack == LitraAck::Rejected;
        // Busy leaves the state unknown, and the next colour tries again. Any other answer,
        // NoReply included, is remembered as sent.
        if (ack != LitraAck::Busy) last_power_ = colour_on;
      }
      const LitraAck shown =
          co_await SendAsync(fmt::format("colour #{:02X}{:02X}{:02X} to {} zones", colour->R,
                                         colour->G, colour->B, kZoneCount),
                             {BuildZoneColour(features_, *colour), BuildFrameEnd(features_)});
      // Stays empty unless both zone reports were acknowledged and power was good, so a partly
      // delivered change is not confirmed.
      if (power_good && shown == LitraAck::Acknowledged) delivered = colour_on;
    }
  } catch (const core::OperationCanceled&) {
    if (stop.IsCancellationRequested()) {
      // A stopping pass lands no fields and settles no power change.
      values_.Land({});
      co_return false;
    }
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && on_failure_) on_failure_(failure);
  values_.Land(written, [&](const Values& pending) {
    // A pass that took a colour ends its power change, written or not, unless a newer colour
    // is already waiting to carry it.
    if (colour) SettlePowerLocked(pending, delivered);
  });
  co_return true;
}

}  // namespace lumora::litra
