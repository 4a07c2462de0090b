// The light a Bluetooth pairing flow is setting up and the one it set up last, settled from the
// engine's busy flag and error text after each refresh.
#pragma once

#include <QString>
#include <optional>

namespace lumora::app {

struct PairingProgress {
  std::optional<QString> provisioning;
  QString pairedName;

  // Once the engine stops being busy, the light being set up becomes the paired one unless the
  // flow ended with an error.
  void resolve(bool busy, const QString& error) {
    if (!provisioning || busy) return;
    const QString name = *provisioning;
    provisioning.reset();
    if (error.isEmpty()) pairedName = name;
  }
  friend bool operator==(const PairingProgress&, const PairingProgress&) = default;
};

}  // namespace lumora::app
