/*
 * Keeps the state last asked for and hands each request on to the light's writer. A power or
 * brightness setter saves first, then makes the request, and raises the changes last, so handlers
 * run when both are done. Transient brightness bypasses the saved state, which lets
 * EndTransientAsync go back to it. Power that the device reports comes in through ApplyDevicePower
 * and is saved only if the readback gate accepts it.
 */
#include "engine/lights/neewer/neewer_light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

// Halves to even, as the device's integer fields are rounded everywhere in the driver.
int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

// These texts are what gets stored; with a new spelling for colour, modes saved earlier would no
// longer match and would read as white.
constexpr char kColourMode[] = "Colour";
constexpr char kWhiteMode[] = "White";

}  // namespace

std::string NeewerModeStore::KeyFor(std::string_view light_id) {
  return "light." + std::string(light_id) + ".neewer.mode";
}

// Any text other than the colour one counts as white.
bool NeewerModeStore::LoadIsColour() const { return Text() == kColourMode; }
void NeewerModeStore::SaveColour() { SetText(kColourMode); }
void NeewerModeStore::SaveWhite() { SetText(kWhiteMode); }

NeewerFixtureLight::NeewerFixtureLight(NeewerLightArgs args)
    : SavedFixture({.id = args.id,
                    .name = std::move(args.name),
                    .brand = core::LightBrand::Neewer,
                    .connectivity = core::Connectivity::Bluetooth,
                    .serial = std::move(args.serial)},
                   {.is_on = args.is_on,
                    .brightness = args.brightness,
                    .availability = args.availability,
                    .colour = args.colour},
                   args),
      gate_(std::move(args.gate)) {
  // The power methods and Gate() dereference the gate unchecked, so a null one is refused here.
  if (!gate_) throw core::ArgumentNullError("gate");
}

core::Task<void> NeewerFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  // Recorded first: a power report older than this write, or within the settle time, is refused.
  gate_->RecordWrite(core::LightStateField::Power);
  const Changes raise = SavePower(on);
  writer_->RequestOnOff(on);
  Raise(raise);
  co_return;
}

core::Task<void> NeewerFixtureLight::SetBrightnessAsync(double brightness,
                                                        core::CancellationToken) {
  // Limited before rounding, so the saved value keeps its fraction while the writer gets a whole
  // number: 12.5 is saved, 12 is requested.
  const double value = std::clamp(brightness, 0.0, 100.0);
  const Changes raise = SaveBrightness(value);
  writer_->RequestBrightness(Nearest(value));
  Raise(raise);
  co_return;
}

core::Task<void> NeewerFixtureLight::SetTransientBrightnessAsync(double brightness,
                                                                 core::CancellationToken token) {
  // A transient that starts from off counts as a power write too, although the saved state stays
  // off.
  const bool off = !IsOn();
  if (off) gate_->RecordWrite(core::LightStateField::Power);
  writer_->RequestTransientBrightness(Nearest(std::clamp(brightness, 0.0, 100.0)), off);
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> NeewerFixtureLight::EndTransientAsync(core::CancellationToken token) {
  gate_->RecordWrite(core::LightStateField::Power);
  // IsOn() still holds the state from before the transient, since SetTransientBrightnessAsync does
  // not save.
  writer_->EndTransient(IsOn());
  co_await writer_->WaitForIdleAsync(token);
}

bool NeewerFixtureLight::ApplyDevicePower(bool on, const core::ReadbackToken& token) {
  if (!gate_->ShouldAccept(core::LightStateField::Power, token)) return false;
  Raise(SavePower(on));
  return true;
}

// `args` is passed to the base without a move because mode_store is read from it afterwards.
NeewerLight::NeewerLight(NeewerLightArgs args)
    : SavedWhiteLight(
          args,
          [](const NeewerLightArgs& a) {
            return core::KelvinRange{a.min_kelvin, a.max_kelvin};
          },
          [](const NeewerFixtureLight& l) {
            return std::string(l.Writer().ColourMode() ? lights::kit::kColourTone
                                                       : lights::kit::kWhiteTone);
          }),
      mode_store_(args.mode_store) {}

void NeewerLight::KeepTone(const char* tone) {
  // Without a store the mode is not remembered.
  if (!mode_store_) return;
  // Compares the characters; comparing two `const char*` would compare addresses.
  if (std::string_view(tone) == lights::kit::kColourTone) {
    mode_store_->SaveColour();
  } else {
    mode_store_->SaveWhite();
  }
}

void NeewerLight::RequestTint(double tint) {
  // The writer takes green-magenta in -50..50 with the opposite sign, so a tint of 100 is
  // requested as -50.
  writer_->RequestTint(NeewerCommandEncoder::TintToGm(tint));
}

core::Task<void> NeewerColourLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  SetColourCore(colour);
  co_return;
}

}  // namespace lumora::neewer
