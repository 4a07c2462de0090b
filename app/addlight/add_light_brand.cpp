#include "app/addlight/add_light_brand.h"

namespace lumora::app {
namespace {

struct BrandNames {
  AddLightBrand brand;
  const char* raw;
  const char* display;
};

constexpr BrandNames kNames[] = {
    {AddLightBrand::razer, "razer", "Razer"},
    {AddLightBrand::elgato, "elgato", "Elgato"},
    {AddLightBrand::godox, "godox", "Godox"},
    {AddLightBrand::amaran, "amaran", "amaran"},
    {AddLightBrand::hue, "hue", "Philips Hue"},
    {AddLightBrand::homeAssistant, "homeassistant", "Home Assistant"},
    {AddLightBrand::tuya, "tuya", "Smart Life"},
};

const BrandNames& namesOf(AddLightBrand brand) { return kNames[static_cast<int>(brand)]; }

}  // namespace

namespace brands {

const QList<AddLightBrand>& allCases() {
  static const QList<AddLightBrand> all = [] {
    QList<AddLightBrand> out;
    for (const BrandNames& n : kNames) out.push_back(n.brand);
    return out;
  }();
  return all;
}

QString rawValue(AddLightBrand brand) { return QString::fromLatin1(namesOf(brand).raw); }

QString displayName(AddLightBrand brand) { return QString::fromUtf8(namesOf(brand).display); }

std::optional<AddLightBrand> fromRaw(const QString& raw) {
  for (const BrandNames& n : kNames) {
    if (raw == QLatin1String(n.raw)) return n.brand;
  }
  return std::nullopt;
}

QString initial(AddLightBrand brand) { return displayName(brand).left(1); }

}  // namespace brands

BrandPages& BrandPages::shared() {
  static BrandPages pages;
  return pages;
}

QUrl BrandPages::find(AddLightBrand brand) const {
  const auto it = pages_.find(brand);
  return it != pages_.end() ? it->second : QUrl();
}

}  // namespace lumora::app
