// NativeLib's wrappers of the makers' pairing flows and the saved connections.
#include "app/engine/native_lib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {

// All four lookups must be bound before any of them is called, since each row needs an id, a name
// and a signal reading. If one is missing or the library did not load, the list is empty, and a
// caller can't tell that from a search that found nothing.
QList<AmaranCandidate> NativeLib::amaranCandidates() const {
  const auto& t = table_;
  if (!loaded_ || t.lm_amaran_candidate_count == nullptr || t.lm_amaran_candidate_id == nullptr ||
      t.lm_amaran_candidate_name == nullptr || t.lm_amaran_candidate_rssi == nullptr) {
    return {};
  }
  checkThread("amaranCandidates");
  QList<AmaranCandidate> out;
  // The count is read once and fixes the range: with a count of 3 the getters are asked for 0, 1
  // and 2. A zero or negative count skips the loop, so the list stays empty.
  const int32_t n = t.lm_amaran_candidate_count();
  for (int32_t i = 0; i < n; ++i) {
    AmaranCandidate c;
    c.deviceId = take(t.lm_amaran_candidate_id(i));
    c.name = take(t.lm_amaran_candidate_name(i));
    c.rssi = t.lm_amaran_candidate_rssi(i);
    out.push_back(c);
  }
  return out;
}

// Nothing comes back to the caller, not even when the call is skipped because the function isn't
// bound. The error text has to be read separately through amaranPairingError.
void NativeLib::amaranProvision(const QString& deviceId, const QString& name) const {
  if (!loaded_ || table_.lm_amaran_provision == nullptr) return;
  checkThread("amaranProvision");
  // Both Utf8 temporaries live until the end of this statement, so they outlast the call itself
  // but nothing after it.
  table_.lm_amaran_provision(Utf8(deviceId), Utf8(name));
}

QString NativeLib::amaranPairingError() const {
  // A required function: bound whenever the library loaded.
  if (!loaded_) return {};
  checkThread("amaranPairingError");
  return take(table_.lm_amaran_pairing_error());
}

void NativeLib::sidusSignIn(const QString& email, const QString& password, int32_t region) const {
  // A required function: bound whenever the library loaded.
  if (!loaded_) return;
  checkThread("sidusSignIn");
  table_.lm_sidus_sign_in(Utf8(email), Utf8(password), region);
}

// Gathers the account through separate calls into one value. Without a loaded library the
// default-built SidusAccount comes back, so its member defaults are what the caller then sees.
NativeLib::SidusAccount NativeLib::sidusAccount() const {
  SidusAccount account;
  if (!loaded_) return account;
  checkThread("sidusAccount");
  const auto& t = table_;
  account.signedIn = t.lm_sidus_is_signed_in() != 0;
  account.email = take(t.lm_sidus_email());
  account.lastError = take(t.lm_sidus_last_error());
  account.lastMessage = take(t.lm_sidus_last_message());
  // Of the getters used here this one alone is tested for null; the four above are called on the
  // strength of loaded_. When it is missing, importedLights keeps its default.
  if (t.lm_sidus_imported_lights != nullptr) {
    account.importedLights = take(t.lm_sidus_imported_lights());
  }
  return account;
}

void NativeLib::haPairBegin(const QString& address, const QString& token) const {
  if (table_.lm_ha_pair_begin == nullptr) return;
  checkThread("haPairBegin");
  table_.lm_ha_pair_begin(Utf8(address), Utf8(token));
}

QString NativeLib::haPairMessage() const {
  if (table_.lm_ha_pair_message == nullptr) return {};
  return take(table_.lm_ha_pair_message());
}

QString NativeLib::haPairPairedName() const {
  if (table_.lm_ha_pair_paired_name == nullptr) return {};
  return take(table_.lm_ha_pair_paired_name());
}

// The paired lookup isn't part of the opening test, so its absence costs only the flag and not the
// whole list.
QList<NativeLib::HaServerCandidate> NativeLib::haPairCandidates() const {
  const auto& t = table_;
  if (t.lm_ha_pair_candidate_count == nullptr || t.lm_ha_pair_candidate_name == nullptr ||
      t.lm_ha_pair_candidate_url == nullptr) {
    return {};
  }
  checkThread("haPairCandidates");
  QList<HaServerCandidate> out;
  const int32_t n = t.lm_ha_pair_candidate_count();
  for (int32_t i = 0; i < n; ++i) {
    HaServerCandidate c;
    c.name = take(t.lm_ha_pair_candidate_name(i));
    c.url = take(t.lm_ha_pair_candidate_url(i));
    // The null test has to stand first: && stops there when the getter is missing, and the row
    // counts as not paired. With the getter bound, any value but 0 means paired.
    c.paired = t.lm_ha_pair_candidate_paired != nullptr && t.lm_ha_pair_candidate_paired(i) != 0;
    out.push_back(c);
  }
  return out;
}

// A missing function gives nullopt. Otherwise parseLink decides what the library's text becomes,
// so callers have to handle the case without a link.
std::optional<QUrl> NativeLib::haTokenPage(const QString& address) const {
  if (table_.lm_ha_token_page == nullptr) return std::nullopt;
  checkThread("haTokenPage");
  return parseLink(take(table_.lm_ha_token_page(Utf8(address))));
}

// Qt's hash containers need equal values to hash equal, so a field may be hashed here only if
// equality compares it too.
size_t qHash(const GodoxModel& model, size_t seed) {
  return qHashMulti(seed, model.index, model.name, model.summary, model.isOther);
}

QList<GodoxCandidate> NativeLib::godoxCandidates() const {
  const auto& t = table_;
  if (t.lm_godox_candidate_count == nullptr || t.lm_godox_candidate_id == nullptr ||
      t.lm_godox_candidate_name == nullptr || t.lm_godox_candidate_rssi == nullptr) {
    return {};
  }
  checkThread("godoxCandidates");
  QList<GodoxCandidate> out;
  const int32_t n = t.lm_godox_candidate_count();
  for (int32_t i = 0; i < n; ++i) {
    GodoxCandidate c;
    c.deviceId = take(t.lm_godox_candidate_id(i));
    c.name = take(t.lm_godox_candidate_name(i));
    c.rssi = t.lm_godox_candidate_rssi(i);
    // The fallback of -1 can't collide with an index from godoxModels, which starts at 0.
    // godoxModelOf gives the same value when its function is missing.
    c.model = t.lm_godox_candidate_model != nullptr ? t.lm_godox_candidate_model(i) : -1;
    out.push_back(c);
  }
  return out;
}

QList<GodoxModel> NativeLib::godoxModels() const {
  const auto& t = table_;
  if (t.lm_godox_model_count == nullptr || t.lm_godox_model_name == nullptr ||
      t.lm_godox_model_summary == nullptr) {
    return {};
  }
  checkThread("godoxModels");
  QList<GodoxModel> out;
  const int32_t n = t.lm_godox_model_count();
  for (int32_t i = 0; i < n; ++i) {
    // The index stored is the library's own position, so it must not be renumbered after sorting
    // or filtering. The last row is the one marked isOther: with a count of 3, index 2 gets it and
    // 0 and 1 don't. A list of one row marks that row.
    out.push_back({.index = i,
                   .name = take(t.lm_godox_model_name(i)),
                   .summary = take(t.lm_godox_model_summary(i)),
                   .isOther = i == n - 1});
  }
  return out;
}

void NativeLib::godoxProvision(const QString& deviceId, const QString& name, int model) const {
  if (table_.lm_godox_provision == nullptr) return;
  checkThread("godoxProvision");
  table_.lm_godox_provision(Utf8(deviceId), Utf8(name), static_cast<int32_t>(model));
}

void NativeLib::godoxChangeModel(const QString& lightId, int model) const {
  if (table_.lm_godox_change_model == nullptr) return;
  checkThread("godoxChangeModel");
  table_.lm_godox_change_model(Utf8(lightId), static_cast<int32_t>(model));
}

bool NativeLib::godoxOwnsLight(const QString& lightId) const {
  if (table_.lm_godox_owns_light == nullptr) return false;
  checkThread("godoxOwnsLight");
  return table_.lm_godox_owns_light(Utf8(lightId)) != 0;
}

int NativeLib::godoxModelOf(const QString& lightId) const {
  if (table_.lm_godox_model_of == nullptr) return -1;
  checkThread("godoxModelOf");
  return table_.lm_godox_model_of(Utf8(lightId));
}

// A missing matcher counts as a match, unlike the false of godoxOwnsLight, so a list filtered
// through this keeps its rows instead of going empty.
bool NativeLib::godoxModelMatches(int index, const QString& query) const {
  if (table_.lm_godox_model_matches == nullptr) return true;
  checkThread("godoxModelMatches");
  return table_.lm_godox_model_matches(static_cast<int32_t>(index), Utf8(query)) != 0;
}

QString NativeLib::godoxPairingError() const {
  if (table_.lm_godox_pairing_error == nullptr) return {};
  checkThread("godoxPairingError");
  return take(table_.lm_godox_pairing_error());
}

QList<NativeLib::SavedConnection> NativeLib::savedConnections() const {
  const auto& t = table_;
  if (t.lm_connection_count == nullptr || t.lm_connection_id == nullptr ||
      t.lm_connection_title == nullptr || t.lm_connection_detail == nullptr) {
    return {};
  }
  checkThread("savedConnections");
  // The count takes the snapshot that the getters then read.
  const int32_t n = t.lm_connection_count();
  QList<SavedConnection> out;
  // Id, title and detail of a row belong together because they are read from one snapshot. Asking
  // for the count again inside the loop would take a new one halfway through.
  for (int32_t i = 0; i < n; ++i) {
    SavedConnection c;
    c.id = take(t.lm_connection_id(i));
    c.title = take(t.lm_connection_title(i));
    c.detail = take(t.lm_connection_detail(i));
    out.push_back(c);
  }
  return out;
}

// A list that savedConnections returned earlier is a separate value and doesn't change with this
// call, so it has to be read again to show the effect.
void NativeLib::forgetConnection(const QString& id) const {
  if (table_.lm_connection_forget == nullptr) return;
  checkThread("forgetConnection");
  table_.lm_connection_forget(Utf8(id));
}

void NativeLib::subnetScan(const QString& subnet) const {
  if (table_.lm_subnet_scan == nullptr) return;
  checkThread("subnetScan");
  table_.lm_subnet_scan(Utf8(subnet));
}

QString NativeLib::subnetError() const {
  if (table_.lm_subnet_error == nullptr) return {};
  checkThread("subnetError");
  return take(table_.lm_subnet_error());
}

QStringList NativeLib::savedSubnets() const {
  const auto& t = table_;
  if (t.lm_subnet_count == nullptr || t.lm_subnet_get == nullptr) return {};
  checkThread("savedSubnets");
  const int32_t n = t.lm_subnet_count();
  QStringList out;
  // Keeps a zero or negative count away from reserve; the loop below then does nothing either.
  if (n > 0) out.reserve(n);
  for (int32_t i = 0; i < n; ++i) out.push_back(take(t.lm_subnet_get(i)));
  return out;
}

void NativeLib::subnetRemove(const QString& subnet) const {
  if (table_.lm_subnet_remove == nullptr) return;
  checkThread("subnetRemove");
  table_.lm_subnet_remove(Utf8(subnet));
}

}  // namespace lumora::app
