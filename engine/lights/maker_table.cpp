#include "engine/lights/maker_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/lights/amaran/amaran_maker.h"
#include "engine/lights/elgato/elgato_maker.h"
#include "engine/lights/elgato/usb/elgato_usb_maker.h"
#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/homeassistant/ha_maker.h"
#include "engine/lights/hue/hue_maker.h"
#include "engine/lights/litra/litra_maker.h"
#include "engine/lights/neewer/neewer_maker.h"
#include "engine/lights/razer/razer_maker.h"
#include "engine/lights/tuya/tuya_maker.h"
#include "engine/lights/wled/wled_maker.h"

namespace lumora::lights {
namespace {

// One factory per maker folder; the table puts them in their place.
constexpr MakerFactory kFactories[] = {
    &elgato::ElgatoMaker, &elgato::ElgatoUsbMaker, &homeassistant::HaMaker, &hue::HueMaker,
    &litra::LitraMaker,   &wled::WledMaker,        &neewer::NeewerMaker,    &tuya::TuyaMaker,
    &razer::RazerMaker,   &amaran::AmaranMaker,    &godox::GodoxMaker,
};

struct Place {
  MakerStart start;
  std::size_t rank;
};

std::optional<Place> PlaceOf(std::string_view name) {
  const auto& discovery = MakerTable::kDiscoveryOrder;
  if (auto it = std::find(discovery.begin(), discovery.end(), name); it != discovery.end()) {
    return Place{MakerStart::kWithDiscovery, static_cast<std::size_t>(it - discovery.begin())};
  }
  const auto& bluetooth = MakerTable::kBluetoothOrder;
  if (auto it = std::find(bluetooth.begin(), bluetooth.end(), name); it != bluetooth.end()) {
    return Place{MakerStart::kAfterBluetooth,
                 discovery.size() + static_cast<std::size_t>(it - bluetooth.begin())};
  }
  return std::nullopt;
}

}  // namespace

MakerTable MakerTable::Of(std::vector<Maker> makers) {
  std::vector<std::pair<std::size_t, TableEntry>> placed;
  for (Maker& maker : makers) {
    const std::optional<Place> place = PlaceOf(maker.name);
    if (!place) throw std::invalid_argument("The start order has no maker \"" + maker.name + "\".");
    if (!maker.build)
      throw std::invalid_argument("The maker \"" + maker.name + "\" builds nothing.");
    for (const auto& [rank, entry] : placed) {
      if (rank == place->rank) {
        throw std::invalid_argument("The maker \"" + maker.name + "\" is listed twice.");
      }
    }
    placed.emplace_back(place->rank, TableEntry{std::move(maker), place->start});
  }
  std::sort(placed.begin(), placed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  MakerTable table;
  for (auto& [rank, entry] : placed) table.entries_.push_back(std::move(entry));
  table.removal_order_.assign(kRemovalOrder.begin(), kRemovalOrder.end());
  table.saved_connection_order_.assign(kSavedConnectionOrder.begin(), kSavedConnectionOrder.end());
  return table;
}

MakerTable MakerTable::Engine() {
  std::vector<Maker> makers;
  for (MakerFactory factory : kFactories) makers.push_back(factory());
  return Of(std::move(makers));
}

}  // namespace lumora::lights
