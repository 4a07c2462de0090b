/*
 * Turns a registry's name orders into a table of built makers, and answers which start exports
 * belong to a given moment. Registered runs the declared factories and hands the makers to Of,
 * which gives each a slot by its place in the start orders and then closes the gaps. The other
 * orders are copied as strings, so the table does not refer to the registry's name arrays for
 * them.
 */
#include "engine/lights/maker_table.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace lumora::lights {
namespace {

struct Place {
  MakerStart start;
  std::size_t rank;
};

std::optional<Place> PlaceOf(const MakerRegistry& registry, std::string_view name) {
  const auto& discovery = registry.discovery;
  if (auto it = std::ranges::find(discovery, name); it != discovery.end()) {
    return Place{MakerStart::kWithDiscovery, static_cast<std::size_t>(it - discovery.begin())};
  }
  const auto& bluetooth = registry.bluetooth;
  if (auto it = std::ranges::find(bluetooth, name); it != bluetooth.end()) {
    // Bluetooth ranks continue where discovery ends: with 8 discovery makers, the second Bluetooth
    // maker gets rank 8 + 1 = 9.
    return Place{MakerStart::kAfterBluetooth,
                 discovery.size() + static_cast<std::size_t>(it - bluetooth.begin())};
  }
  return std::nullopt;
}

const MakerDeclaration* Declared(const MakerRegistry& registry, std::string_view name) {
  const auto it = std::ranges::find(registry.makers, name, &MakerDeclaration::name);
  return it == registry.makers.end() ? nullptr : &*it;
}

}  // namespace

MakerTable MakerTable::Of(std::vector<Maker> makers, const MakerRegistry& registry) {
  // A maker's rank is its slot: the table reads them in start order.
  std::vector<std::optional<TableEntry>> slots(registry.discovery.size() +
                                               registry.bluetooth.size());
  for (Maker& maker : makers) {
    const std::optional<Place> place = PlaceOf(registry, maker.name);
    if (!place) throw std::invalid_argument("The start order has no maker \"" + maker.name + "\".");
    if (!maker.build)
      throw std::invalid_argument("The maker \"" + maker.name + "\" builds nothing.");
    std::optional<TableEntry>& slot = slots[place->rank];
    // Equal names resolve to the same rank, so a slot already taken reveals the duplicate.
    if (slot) throw std::invalid_argument("The maker \"" + maker.name + "\" is listed twice.");
    slot = TableEntry{std::move(maker), place->start};
  }
  MakerTable table;
  for (std::optional<TableEntry>& slot : slots) {
    // A name in the orders whose maker was not given leaves its slot empty and is skipped, so the
    // table may be shorter than the orders.
    if (slot) table.entries_.push_back(std::move(*slot));
  }
  table.removal_order_.assign(registry.removal.begin(), registry.removal.end());
  table.saved_connection_order_.assign(registry.saved_connections.begin(),
                                       registry.saved_connections.end());
  // Throws when brand names disagree, which abandons the local table before a caller sees it.
  table.brands_ = BrandNamesOf(registry);
  return table;
}

MakerTable MakerTable::Registered(const MakerRegistry& registry) {
  std::vector<Maker> makers;
  for (const MakerDeclaration& declared : registry.makers) {
    Maker maker = declared.factory();
    // Of places a maker by its own name, so a mismatch would otherwise go unfound or take another
    // maker's slot.
    if (maker.name != declared.name) {
      throw std::invalid_argument("The factory of the maker \"" + std::string(declared.name) +
                                  "\" names it \"" + maker.name + "\".");
    }
    makers.push_back(std::move(maker));
  }
  return Of(std::move(makers), registry);
}

core::BrandNames BrandNamesOf(const MakerRegistry& registry) {
  std::vector<core::BrandName> brands;
  for (const MakerDeclaration& m : registry.makers) {
    // An empty name means the maker adds no brand of its own.
    if (!m.brand.name.empty()) brands.push_back(m.brand);
  }
  return core::BrandNames(brands);
}

std::vector<std::string_view> StartFunctions(const MakerRegistry& registry, AppStart moment) {
  std::vector<std::string_view> names;
  switch (moment) {
    case AppStart::kNetwork:
      names.assign(registry.discovery.begin(), registry.discovery.end());
      // USB makers hold a discovery rank too, so they are taken out here and start only at
      // kUsbAccess; the remaining names keep their sequence.
      std::erase_if(names, [&](std::string_view name) {
        return std::ranges::find(registry.usb_access, name) != registry.usb_access.end();
      });
      break;
    case AppStart::kUsbAccess:
      names.assign(registry.usb_access.begin(), registry.usb_access.end());
      break;
    case AppStart::kBluetooth:
      names.assign(registry.bluetooth.begin(), registry.bluetooth.end());
      break;
  }
  std::vector<std::string_view> out;
  for (std::string_view name : names) {
    // A name without a declaration in the registry yields no export and is passed over.
    if (const MakerDeclaration* declared = Declared(registry, name)) {
      out.push_back(declared->start_function);
    }
  }
  return out;
}

}  // namespace lumora::lights
