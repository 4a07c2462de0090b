// NativeLib's wrappers of Hue bridge pairing, the Elgato Wi-Fi set-up and Razer Wi-Fi pairing.
// Every function here is optional in the binding: a missing one gives the neutral value.
#include "app/engine/native_lib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {

// Only starts the pairing and returns no result; huePairMessage and huePairPairedName are read
// separately for text about it.
void NativeLib::huePairBegin(const QString& address) const {
  if (table_.lm_hue_pair_begin == nullptr) return;
  checkThread("huePairBegin");
  table_.lm_hue_pair_begin(Utf8(address));
}

QString NativeLib::huePairMessage() const {
  if (table_.lm_hue_pair_message == nullptr) return {};
  checkThread("huePairMessage");
  return take(table_.lm_hue_pair_message());
}

QString NativeLib::huePairPairedName() const {
  if (table_.lm_hue_pair_paired_name == nullptr) return {};
  checkThread("huePairPairedName");
  return take(table_.lm_hue_pair_paired_name());
}

// Count, name and address are needed for a row, so the list is empty if one of them is missing.
// The paired getter may be absent without losing the list.
QList<NativeLib::HueBridgeCandidate> NativeLib::huePairCandidates() const {
  const auto& t = table_;
  if (t.lm_hue_pair_candidate_count == nullptr || t.lm_hue_pair_candidate_name == nullptr ||
      t.lm_hue_pair_candidate_address == nullptr) {
    return {};
  }
  checkThread("huePairCandidates");
  const int32_t n = t.lm_hue_pair_candidate_count();
  QList<HueBridgeCandidate> out;
  // Leaves before reserve, which must not be given a negative size. A count of 2 goes on to read
  // indexes 0 and 1.
  if (n <= 0) return out;
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    HueBridgeCandidate c;
    c.name = take(t.lm_hue_pair_candidate_name(i));
    c.address = take(t.lm_hue_pair_candidate_address(i));
    // The order of the two tests matters: a missing getter ends the expression at false, so it is
    // never called through a null pointer.
    c.paired = t.lm_hue_pair_candidate_paired != nullptr && t.lm_hue_pair_candidate_paired(i) != 0;
    out.push_back(c);
  }
  return out;
}

void NativeLib::elgatoSetupProvision(const QString& ssid, const QString& passphrase) const {
  if (table_.lm_elgato_setup_provision == nullptr) return;
  checkThread("elgatoSetupProvision");
  // The named Utf8 objects last until the method returns, so they outlive the call. Network comes
  // before secret; both have the same type, so a swap would compile.
  const Utf8 network(ssid);
  const Utf8 secret(passphrase);
  table_.lm_elgato_setup_provision(network, secret);
}

QString NativeLib::elgatoSetupMessage() const {
  if (table_.lm_elgato_setup_message == nullptr) return {};
  checkThread("elgatoSetupMessage");
  return take(table_.lm_elgato_setup_message());
}

QString NativeLib::elgatoSetupSsid() const {
  if (table_.lm_elgato_setup_ssid == nullptr) return {};
  checkThread("elgatoSetupSsid");
  return take(table_.lm_elgato_setup_ssid());
}

QString NativeLib::razerPairError() const {
  if (table_.lm_razer_pair_error == nullptr) return {};
  checkThread("razerPairError");
  return take(table_.lm_razer_pair_error());
}

QString NativeLib::razerPairFound() const {
  if (table_.lm_razer_pair_found == nullptr) return {};
  checkThread("razerPairFound");
  return take(table_.lm_razer_pair_found());
}

// Both functions are needed, as a count without the getter gives no names. Names are kept in the
// library's order, and repeated ones aren't merged.
QStringList NativeLib::razerPairNetworks() const {
  const auto& t = table_;
  if (t.lm_razer_pair_network_count == nullptr || t.lm_razer_pair_network_get == nullptr) return {};
  checkThread("razerPairNetworks");
  const int32_t n = t.lm_razer_pair_network_count();
  QStringList out;
  if (n <= 0) return out;
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i) out.push_back(take(t.lm_razer_pair_network_get(i)));
  return out;
}

void NativeLib::razerPairProvision(const QString& ssid, const QString& password) const {
  if (table_.lm_razer_pair_provision == nullptr) return;
  checkThread("razerPairProvision");
  // Same argument order as elgatoSetupProvision: network first, then secret. An empty password is
  // passed on as it is, with no test here.
  const Utf8 network(ssid);
  const Utf8 secret(password);
  table_.lm_razer_pair_provision(network, secret);
}

}  // namespace lumora::app
