// The ordered provider table: every maker of the engine in its start order, whatever order the
// makers were added in, with the orders in which the removal service and the saved-connection
// list ask them. The facade only iterates it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/maker.h"

namespace lumora::lights {

enum class MakerStart {
  kWithDiscovery,   // the network and USB makers: started by StartDiscovery, in order
  kAfterBluetooth,  // started by their own start once the app has activated Bluetooth
};

struct TableEntry {
  Maker maker;
  MakerStart start = MakerStart::kWithDiscovery;
};

class MakerTable {
 public:
  static constexpr std::array<std::string_view, 8> kDiscoveryOrder{
      "Elgato", "Elgato USB", "Litra", "Razer", "WLED", "Hue", "Home Assistant", "Tuya"};
  static constexpr std::array<std::string_view, 3> kBluetoothOrder{"amaran", "Neewer", "Godox"};
  static constexpr std::array<std::string_view, 5> kRemovalOrder{"amaran", "Godox", "Hue",
                                                                 "Home Assistant", "Tuya"};
  static constexpr std::array<std::string_view, 2> kSavedConnectionOrder{"Hue", "Home Assistant"};

  // The makers in start order: the discovery makers, then the Bluetooth makers. Throws
  // std::invalid_argument for a maker the orders do not name, one named twice, or one without a
  // build function.
  static MakerTable Of(std::vector<Maker> makers);
  // The engine's makers, one factory per maker folder.
  static MakerTable Engine();

  const std::vector<TableEntry>& Entries() const { return entries_; }
  // The makers whose removal the removal service asks, in that order.
  const std::vector<std::string>& RemovalOrder() const { return removal_order_; }
  // The makers whose saved connections the list shows, in that order.
  const std::vector<std::string>& SavedConnectionOrder() const { return saved_connection_order_; }

 private:
  std::vector<TableEntry> entries_;
  std::vector<std::string> removal_order_;
  std::vector<std::string> saved_connection_order_;
};

}  // namespace lumora::lights
