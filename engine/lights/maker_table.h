// The ordered provider table: every maker of the engine in its start order, whatever order the
// makers were added in, with the orders in which the removal service and the saved-connection
// list ask them. The orders are made at build time from the makers' own declarations
// (lumora_maker_table in cmake/LumoraMaker.cmake); the facade only iterates the table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/maker.h"

namespace lumora::lights {

enum class MakerStart {
  kWithDiscovery,   // the network and USB makers: started by StartDiscovery, in order
  kAfterBluetooth,  // started by their own start once the app has activated Bluetooth
};

// When the app calls a maker's start export, as lm_start_order numbers it.
enum class AppStart : int {
  kNetwork = 0,    // at launch, unless real lights are suppressed
  kUsbAccess = 1,  // each time USB access is granted
  kBluetooth = 2,  // once the app has activated Bluetooth
};

// One table's declarations, as its lumora_maker_table line lists them, and the orders made from
// them (names, lowest rank first).
struct MakerRegistry {
  std::span<const MakerDeclaration> makers;
  std::span<const std::string_view> discovery;
  std::span<const std::string_view> usb_access;
  std::span<const std::string_view> bluetooth;
  std::span<const std::string_view> removal;
  std::span<const std::string_view> saved_connections;
};

// The engine's makers: one line each in engine/lights/CMakeLists.txt.
const MakerRegistry& EngineMakers();

// The compile-time steps of a generated table: the checks of the declarations and the orders.
namespace declared {

using Order = int MakerPlaces::*;

template <std::size_t N>
constexpr std::size_t CountIn(const MakerDeclaration (&makers)[N], Order order) {
  return static_cast<std::size_t>(std::count_if(
      makers, makers + N, [order](const MakerDeclaration& m) { return m.places.*order > 0; }));
}

template <std::size_t K, std::size_t N>
constexpr std::array<std::string_view, K> OrderOf(const MakerDeclaration (&makers)[N],
                                                  Order order) {
  std::array<const MakerDeclaration*, K> in{};
  std::size_t k = 0;
  for (const MakerDeclaration& m : makers) {
    if (m.places.*order > 0) in[k++] = &m;
  }
  std::sort(in.begin(), in.end(), [order](const MakerDeclaration* a, const MakerDeclaration* b) {
    return a->places.*order < b->places.*order;
  });
  std::array<std::string_view, K> out{};
  for (std::size_t i = 0; i < K; ++i) out[i] = in[i]->name;
  return out;
}

template <std::size_t N>
constexpr bool EachStartsOnce(const MakerDeclaration (&makers)[N]) {
  return std::all_of(makers, makers + N, [](const MakerDeclaration& m) {
    return (m.places.discovery > 0) != (m.places.bluetooth > 0) && m.places.discovery >= 0 &&
           m.places.bluetooth >= 0 && (m.places.usb_access == 0 || m.places.discovery > 0);
  });
}

template <std::size_t N>
constexpr bool EachIsComplete(const MakerDeclaration (&makers)[N]) {
  return std::all_of(makers, makers + N, [](const MakerDeclaration& m) {
    return !m.name.empty() && m.factory != nullptr && m.start_function.starts_with("lm_start_");
  });
}

// Whether `agree` holds for every two makers.
template <std::size_t N, class Agree>
constexpr bool EveryTwo(const MakerDeclaration (&makers)[N], Agree agree) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (!agree(makers[i], makers[j])) return false;
    }
  }
  return true;
}

template <std::size_t N>
constexpr bool NamesDiffer(const MakerDeclaration (&makers)[N]) {
  return EveryTwo(makers, [](const MakerDeclaration& a, const MakerDeclaration& b) {
    return a.name != b.name && a.start_function != b.start_function;
  });
}

template <std::size_t N>
constexpr bool RanksDiffer(const MakerDeclaration (&makers)[N]) {
  return EveryTwo(makers, [](const MakerDeclaration& a, const MakerDeclaration& b) {
    for (Order order : {&MakerPlaces::discovery, &MakerPlaces::bluetooth, &MakerPlaces::usb_access,
                        &MakerPlaces::removal, &MakerPlaces::saved_connections}) {
      if (a.places.*order > 0 && a.places.*order == b.places.*order) return false;
    }
    return true;
  });
}

// Two makers may share a brand (Elgato and Elgato USB) only under one name.
template <std::size_t N>
constexpr bool BrandsAgree(const MakerDeclaration (&makers)[N]) {
  return EveryTwo(makers, [](const MakerDeclaration& a, const MakerDeclaration& b) {
    return a.brand.name.empty() || a.brand.brand != b.brand.brand || a.brand.name == b.brand.name;
  });
}

}  // namespace declared

struct TableEntry {
  Maker maker;
  MakerStart start = MakerStart::kWithDiscovery;
};

class MakerTable {
 public:
  // The given makers in start order by the registry's orders: the discovery makers, then the
  // Bluetooth makers. Throws std::invalid_argument for a maker the orders do not name, one named
  // twice, one without a build function, or brand names that disagree (BrandNamesOf).
  static MakerTable Of(std::vector<Maker> makers, const MakerRegistry& registry = EngineMakers());
  // Every maker the registry declares, built by its factory. Throws std::invalid_argument for a
  // factory whose maker is not named as declared.
  static MakerTable Registered(const MakerRegistry& registry);
  // The engine's makers, one factory per maker folder.
  static MakerTable Engine() { return Registered(EngineMakers()); }

  const std::vector<TableEntry>& Entries() const { return entries_; }
  // The makers whose removal the removal service asks, in that order.
  const std::vector<std::string>& RemovalOrder() const { return removal_order_; }
  // The makers whose saved connections the list shows, in that order.
  const std::vector<std::string>& SavedConnectionOrder() const { return saved_connection_order_; }
  // The brand names of the registry's makers and core's own (BrandNamesOf).
  const core::BrandNames& Brands() const { return brands_; }

 private:
  std::vector<TableEntry> entries_;
  std::vector<std::string> removal_order_;
  std::vector<std::string> saved_connection_order_;
  core::BrandNames brands_;
};

// Core's own brand names and those the registry's makers declare. Throws std::invalid_argument
// when two makers name one brand differently or a maker renames one of core's own.
core::BrandNames BrandNamesOf(const MakerRegistry& registry);

// The start exports the app calls at `moment`, in the registry's order: the network makers in
// discovery order (without the USB makers), the USB makers in their own order, the Bluetooth
// makers in theirs.
std::vector<std::string_view> StartFunctions(const MakerRegistry& registry, AppStart moment);

}  // namespace lumora::lights
