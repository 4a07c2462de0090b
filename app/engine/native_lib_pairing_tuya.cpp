// NativeLib's wrappers of the Smart Life (Tuya) pairing flow and the Tuya cloud lookup. Search,
// cancel, state and the callback need no conversion: the stores call them through table().
#include "app/engine/native_lib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {
namespace {

// The per-index getters of one entry list: a tinytuya text's or the cloud lookup's.
struct EntryGetters {
  // Both users fill this struct by position. The three text getters share one type, so swapping
  // two of them would still compile and put, say, addresses into devId.
  char* (*name)(int32_t);
  char* (*devId)(int32_t);
  char* (*address)(int32_t);
  int32_t (*paired)(int32_t);
};

// Shared by tuyaPairEntries and tuyaCloudOutcome. The four getters are called without a null test,
// so the caller must have checked them first. The take callable gives this free function access to
// NativeLib's own handling of returned text.
template <class Take>
QList<TuyaEntry> readEntries(int32_t count, const EntryGetters& get, Take take) {
  QList<TuyaEntry> out;
  // Returns before reserve sees a negative count; zero and negative counts both give an empty
  // list.
  if (count <= 0) return out;
  out.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    TuyaEntry e;
    e.name = take(get.name(i));
    e.devId = take(get.devId(i));
    e.address = take(get.address(i));
    e.paired = get.paired(i) != 0;
    out.push_back(e);
  }
  return out;
}

}  // namespace

// Each field hashed here must also take part in equality, or two equal candidates could get
// different hashes and be missed in a lookup.
size_t qHash(const TuyaLightCandidate& c, size_t seed) {
  return qHashMulti(seed, c.devId, c.address, c.paired, c.unsupported);
}

size_t qHash(const TuyaEntry& e, size_t seed) {
  return qHashMulti(seed, e.name, e.devId, e.address, e.paired);
}

// Keeps a raw number outside the known range from becoming an enum value without a name. The upper
// bound is trialEnded, so -1 and trialEnded + 1 both become other. An enumerator added after
// trialEnded would also become other until the bound is moved.
TuyaCloudProblem tuyaCloudProblemFrom(int32_t raw) {
  if (raw < 0 || raw > static_cast<int32_t>(TuyaCloudProblem::trialEnded)) {
    return TuyaCloudProblem::other;
  }
  return static_cast<TuyaCloudProblem>(raw);
}

void NativeLib::tuyaPairBegin(const QString& devId, const QString& localKey,
                              const QString& address, const QString& name) const {
  if (table_.lm_tuya_pair_begin == nullptr) return;
  checkThread("tuyaPairBegin");
  // The order id, key, address, name must match the call below. All four have the same type, so
  // the compiler won't notice a swap.
  const Utf8 id(devId), key(localKey), at(address), called(name);
  table_.lm_tuya_pair_begin(id, key, at, called);
}

QString NativeLib::tuyaPairMessage() const {
  if (table_.lm_tuya_pair_message == nullptr) return {};
  checkThread("tuyaPairMessage");
  return take(table_.lm_tuya_pair_message());
}

QString NativeLib::tuyaPairPairedName() const {
  if (table_.lm_tuya_pair_paired_name == nullptr) return {};
  checkThread("tuyaPairPairedName");
  return take(table_.lm_tuya_pair_paired_name());
}

QList<TuyaLightCandidate> NativeLib::tuyaPairCandidates() const {
  const auto& t = table_;
  if (t.lm_tuya_pair_candidate_count == nullptr || t.lm_tuya_pair_candidate_dev_id == nullptr ||
      t.lm_tuya_pair_candidate_address == nullptr) {
    return {};
  }
  checkThread("tuyaPairCandidates");
  const int32_t n = t.lm_tuya_pair_candidate_count();
  QList<TuyaLightCandidate> out;
  if (n <= 0) return out;
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    TuyaLightCandidate c;
    c.devId = take(t.lm_tuya_pair_candidate_dev_id(i));
    c.address = take(t.lm_tuya_pair_candidate_address(i));
    c.paired = t.lm_tuya_pair_candidate_paired != nullptr && t.lm_tuya_pair_candidate_paired(i) != 0;
    // Like paired, this flag is optional: without its getter the light is listed as supported, and
    // the null test must come before the call.
    c.unsupported = t.lm_tuya_pair_candidate_unsupported != nullptr &&
                    t.lm_tuya_pair_candidate_unsupported(i) != 0;
    out.push_back(c);
  }
  return out;
}

QList<TuyaEntry> NativeLib::tuyaPairEntries(const QString& text) const {
  const auto& t = table_;
  if (t.lm_tuya_pair_entries_read == nullptr || t.lm_tuya_pair_entry_name == nullptr ||
      t.lm_tuya_pair_entry_dev_id == nullptr || t.lm_tuya_pair_entry_address == nullptr ||
      t.lm_tuya_pair_entry_paired == nullptr) {
    return {};
  }
  checkThread("tuyaPairEntries");
  // The read keeps the parsed entries that the getters then answer from.
  const int32_t n = t.lm_tuya_pair_entries_read(Utf8(text));
  // The count from the read goes straight to readEntries, with no other read in between that could
  // replace the kept entries. In the lambda, text is a getter's result and hides the QString
  // parameter of the same name.
  return readEntries(n,
                     {t.lm_tuya_pair_entry_name, t.lm_tuya_pair_entry_dev_id,
                      t.lm_tuya_pair_entry_address, t.lm_tuya_pair_entry_paired},
                     [this](char* text) { return take(text); });
}

// The source text travels with the index here, whereas tuyaPairBeginCloud sends only an index and
// a name.
void NativeLib::tuyaPairBeginEntry(const QString& text, int index, const QString& name) const {
  if (table_.lm_tuya_pair_begin_entry == nullptr) return;
  checkThread("tuyaPairBeginEntry");
  const Utf8 source(text), called(name);
  table_.lm_tuya_pair_begin_entry(source, static_cast<int32_t>(index), called);
}

void NativeLib::tuyaCloudFind(const QString& accessId, const QString& accessSecret) const {
  if (table_.lm_tuya_cloud_find == nullptr) return;
  checkThread("tuyaCloudFind");
  const Utf8 id(accessId), secret(accessSecret);
  table_.lm_tuya_cloud_find(id, secret);
}

// An empty optional covers several cases: no lookup, one still running, or a needed function
// missing. A finished lookup without lights still gives an outcome, with an empty list, so test
// the optional and not the list.
std::optional<TuyaCloudOutcome> NativeLib::tuyaCloudOutcome() const {
  const auto& t = table_;
  if (t.lm_tuya_cloud_state == nullptr) return std::nullopt;
  checkThread("tuyaCloudOutcome");
  // 0 no lookup, 1 running, 2 an outcome is held.
  if (t.lm_tuya_cloud_state() != 2) return std::nullopt;
  // These must be tested before the outcome is built, because readEntries calls the getters
  // unchecked.
  if (t.lm_tuya_cloud_light_count == nullptr || t.lm_tuya_cloud_light_name == nullptr ||
      t.lm_tuya_cloud_light_dev_id == nullptr || t.lm_tuya_cloud_light_address == nullptr ||
      t.lm_tuya_cloud_light_paired == nullptr) {
    return std::nullopt;
  }
  TuyaCloudOutcome outcome;
  outcome.lights = readEntries(t.lm_tuya_cloud_light_count(),
                               {t.lm_tuya_cloud_light_name, t.lm_tuya_cloud_light_dev_id,
                                t.lm_tuya_cloud_light_address, t.lm_tuya_cloud_light_paired},
                               [this](char* text) { return take(text); });
  // Without the problem getter, 0 goes through the same conversion as a real answer and gives the
  // enumerator whose value is 0.
  outcome.problem =
      tuyaCloudProblemFrom(t.lm_tuya_cloud_problem != nullptr ? t.lm_tuya_cloud_problem() : 0);
  if (t.lm_tuya_cloud_message != nullptr) outcome.message = take(t.lm_tuya_cloud_message());
  return outcome;
}

void NativeLib::tuyaPairBeginCloud(int index, const QString& name) const {
  if (table_.lm_tuya_pair_begin_cloud == nullptr) return;
  checkThread("tuyaPairBeginCloud");
  table_.lm_tuya_pair_begin_cloud(static_cast<int32_t>(index), Utf8(name));
}

}  // namespace lumora::app
