// The makers whose lights are added through a pairing page, and the registry of their pages:
// each maker's area registers its page's QML component at static initialisation with a
// `BrandPageRegistration`; a brand without one shows only its header.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <map>
#include <optional>

namespace lumora::app {

enum class AddLightBrand : uint8_t { razer, elgato, godox, amaran, hue, homeAssistant, tuya };

namespace brands {
// In declared order.
const QList<AddLightBrand>& allCases();
// The brand's key towards the engine and resource names ("homeassistant").
QString rawValue(AddLightBrand brand);
QString displayName(AddLightBrand brand);
// Exactly the seven raw values, case-sensitive.
std::optional<AddLightBrand> fromRaw(const QString& raw);
// What a brand without a logo image shows: the first character of its display name.
QString initial(AddLightBrand brand);
}  // namespace brands

class BrandPages {
 public:
  static BrandPages& shared();
  // A second registration of a brand replaces the first.
  void add(AddLightBrand brand, QUrl component) { pages_[brand] = std::move(component); }
  // An empty address when the brand has no page.
  QUrl find(AddLightBrand brand) const;

 private:
  std::map<AddLightBrand, QUrl> pages_;
};

struct BrandPageRegistration {
  BrandPageRegistration(AddLightBrand brand, QUrl component) {
    BrandPages::shared().add(brand, std::move(component));
  }
};

}  // namespace lumora::app
