/*
 * Holds the state of the Tuya pairing page: the tab, the typed fields, and one entry list with its
 * choice for each of the cloud, pasted and file sources. Text is turned into entries by the engine
 * library behind the store, and chooseInto() then keeps or picks a light. pairChosen() and
 * pairManual() start a pairing and remember its id; once the store reports it as paired, reread()
 * adds that id to the lights paired here, which are no longer offered for pairing.
 */
#include "app/addlight/tuya_pair_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>

namespace lumora::app {
namespace {

using State = TuyaPairStore::State;

bool hasId(const QList<TuyaEntry>& entries, const QString& devId) {
  for (const auto& e : entries) {
    if (e.devId == devId) return true;
  }
  return false;
}

int positionOf(const QList<TuyaEntry>& entries, const QString& devId) {
  for (int i = 0; i < entries.size(); ++i) {
    if (entries[i].devId == devId) return i;
  }
  return -1;
}

}  // namespace

// Null when nothing is chosen, and also when the chosen id is not in the current list, since a
// choice can outlast its entry. The pointer refers into `entries` and is valid only until that
// list changes.
const TuyaEntry* TuyaEntryInput::chosen() const {
  if (!chosenId) return nullptr;
  for (const auto& e : entries) {
    if (e.devId == *chosenId) return &e;
  }
  return nullptr;
}

TuyaPairForm::TuyaPairForm(QObject* parent) : QObject(parent) {}

TuyaPairForm::TuyaPairForm(TuyaPairStore* store, QObject* parent) : QObject(parent) {
  setStore(store);
}

// Takes the first non-null store and ignores later ones. The starting tab depends on it: cloud
// where the store supports it, otherwise manual.
void TuyaPairForm::setStore(TuyaPairStore* store) {
  if (store_ != nullptr || store == nullptr) return;
  store_ = store;
  tab_ = store_->supportsCloud() ? Tab::cloud : Tab::manual;
  emit changed();
}

void TuyaPairForm::setTab(Tab tab) { set(tab_, tab); }

QString TuyaPairForm::tabName() const {
  switch (tab_) {
    case Tab::cloud:
      return QStringLiteral("cloud");
    case Tab::manual:
      return QStringLiteral("manual");
    case Tab::paste:
      return QStringLiteral("paste");
    case Tab::file:
      return QStringLiteral("file");
  }
  return {};
}

// An unknown name leaves the tab as it is.
void TuyaPairForm::setTabName(const QString& name) {
  if (name == QLatin1String("cloud")) {
    setTab(Tab::cloud);
  } else if (name == QLatin1String("manual")) {
    setTab(Tab::manual);
  } else if (name == QLatin1String("paste")) {
    setTab(Tab::paste);
  } else if (name == QLatin1String("file")) {
    setTab(Tab::file);
  }
}

QStringList TuyaPairForm::pairedHereList() const {
  QStringList out(pairedHere_.begin(), pairedHere_.end());
  // Sorted so that the result doesn't depend on the container's own order.
  out.sort();
  return out;
}

QVariantList TuyaPairForm::rows(const TuyaEntryInput& input) {
  QVariantList out;
  out.reserve(input.entries.size());
  for (const auto& e : input.entries) out.push_back(tuyaEntryRow(e));
  return out;
}

QVariantMap TuyaPairForm::pasteSummary() const {
  if (!pasteSummarised()) return {};
  return tuyaEntryRow(*paste_.chosen());
}

// Blank text is not an error; only text that has content but yields no entry counts as rejected.
bool TuyaPairForm::pasteRejected() const {
  return !paste_.text.trimmed().isEmpty() && paste_.entries.isEmpty();
}

std::optional<TuyaEntry> TuyaPairForm::chosenEntry() const {
  const TuyaEntry* chosen = nullptr;
  switch (tab_) {
    case Tab::cloud:
      chosen = cloud_.chosen();
      break;
    case Tab::paste:
      chosen = paste_.chosen();
      break;
    case Tab::file:
      chosen = file_.chosen();
      break;
    case Tab::manual:
      break;
  }
  // A light paired on this page is withheld, but one the engine already listed as paired is still
  // returned, so it can be paired again; chosenEntryPaired() tells the two cases apart.
  if (chosen == nullptr || pairedHere_.contains(chosen->devId)) return std::nullopt;
  return *chosen;
}

bool TuyaPairForm::chosenEntryPaired() const {
  const auto entry = chosenEntry();
  return entry && entry->paired;
}

QList<TuyaEntry> TuyaPairForm::entriesOf(const QString& text) const {
  if (store_ == nullptr) return {};
  return store_->lib().tuyaPairEntries(text);
}

// A choice that is still listed and not paired here stays, along with the name the user may have
// edited. Otherwise the first unpaired light is picked, then the first one not paired here. With A
// already paired and B new, B is picked; once B has been paired here, the pick falls back to A. If
// B was the only entry, nothing is chosen and the name is empty.
void TuyaPairForm::chooseInto(TuyaEntryInput& input, const QList<TuyaEntry>& entries) {
  input.entries = entries;
  if (input.chosenId) {
    if (hasId(input.entries, *input.chosenId) && !pairedHere_.contains(*input.chosenId)) return;
    input.chosenId.reset();
    input.name.clear();
  }
  const TuyaEntry* pick = nullptr;
  for (const auto& e : input.entries) {
    if (!e.paired && !pairedHere_.contains(e.devId)) {
      pick = &e;
      break;
    }
  }
  if (pick == nullptr) {
    for (const auto& e : input.entries) {
      if (!pairedHere_.contains(e.devId)) {
        pick = &e;
        break;
      }
    }
  }
  if (pick != nullptr) {
    input.chosenId = pick->devId;
    input.name = pick->name;
  }
}

TuyaEntryInput* TuyaPairForm::input(const QString& list) {
  if (list == QLatin1String("cloud")) return &cloud_;
  if (list == QLatin1String("paste")) return &paste_;
  if (list == QLatin1String("file")) return &file_;
  return nullptr;
}

void TuyaPairForm::choose(const QString& list, const QString& devId) {
  TuyaEntryInput* in = input(list);
  // Choosing the same light again returns early, as it would overwrite an edited name with the
  // entry's own.
  if (in == nullptr || (in->chosenId && *in->chosenId == devId)) return;
  in->chosenId = devId;
  if (const TuyaEntry* chosen = in->chosen()) in->name = chosen->name;
  emit changed();
}

void TuyaPairForm::setPasteText(const QString& text) {
  if (text == paste_.text) return;
  paste_.text = text;
  chooseInto(paste_, entriesOf(text));
  emit changed();
}

// The store may be running a find this form didn't ask for; that one doesn't count.
bool TuyaPairForm::cloudFindRunsHere() const {
  return askedCloud_ && store_ != nullptr && store_->cloudFinding();
}

void TuyaPairForm::readCloud() {
  if (cloudFindRunsHere()) {
    // Only the list is emptied during a find. The choice and its name stay, so chooseInto() can
    // keep them if the light turns up again.
    cloud_.entries.clear();
    return;
  }
  QList<TuyaEntry> lights;
  if (askedCloud_ && store_ != nullptr && store_->cloudOutcome()) {
    const auto& all = store_->cloudOutcome()->lights;
    // Two passes put lights with an address first and keep the engine's order within each group: X
    // without, Y with and Z without become Y, X, Z. Positions in this list therefore don't match
    // the engine's.
    for (const auto& l : all) {
      if (!l.address.isEmpty()) lights.push_back(l);
    }
    for (const auto& l : all) {
      if (l.address.isEmpty()) lights.push_back(l);
    }
  }
  chooseInto(cloud_, lights);
}

void TuyaPairForm::findLights() {
  if (store_ == nullptr || cloudFindRunsHere()) return;
  // Both flags are set before the call, so a cloudChanged() that arrives during it already treats
  // the find as this form's own.
  askedCloud_ = true;
  awaitingFind_ = true;
  store_->findLights(accessId_, accessSecret_);
  cloudChanged();
}

void TuyaPairForm::cloudChanged() {
  readCloud();
  // Folds or unfolds the codes once per find, when its outcome is in. Later changes leave them
  // alone, so codes opened by showCodes() stay open.
  if (awaitingFind_ && askedCloud_ && store_ != nullptr && !store_->cloudFinding() &&
      store_->cloudOutcome()) {
    awaitingFind_ = false;
    const auto& outcome = *store_->cloudOutcome();
    codesFolded_ = outcome.problem == TuyaCloudProblem::none && !outcome.lights.isEmpty();
  }
  emit changed();
}

void TuyaPairForm::showCodes() {
  if (store_ == nullptr || !store_->supportsCloud()) return;
  tab_ = Tab::cloud;
  codesFolded_ = false;
  focusesAccessId_ = true;
  emit changed();
}

QString TuyaPairForm::readChosenFile(const QString& path) {
  // Without blocking: a FIFO or a device chosen in the dialog must not hang the main thread.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  QByteArray bytes;
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the answer concerns the very file that
  // is read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One byte past the limit tells a file that is too large, whatever its size claimed.
    bytes.resize(kMaxFileBytes + 1);
    qint64 got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      // A read interrupted by a signal is repeated; any other error discards what was read so far.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got = -1;
        break;
      }
      if (n == 0) break;
      got += n;
    }
    // A failed read and a file over the limit both end as empty bytes, never as a truncated text.
    bytes.resize(got < 0 || got > kMaxFileBytes ? 0 : got);
  }
  ::close(fd);
  QStringDecoder decode(QStringDecoder::Utf8);
  // Decoding happens in the conversion to QString, so hasError() gives its answer only after this
  // line. Invalid UTF-8 rejects the whole file.
  QString text = decode(bytes);
  return decode.hasError() ? QString() : text;
}

void TuyaPairForm::open(const QUrl& chosen) {
  if (!chosen.isLocalFile()) return;
  // Set even when the file can't be read, so the page can tell a file without entries from no file
  // chosen yet.
  fileOpened_ = true;
  file_.text = readChosenFile(chosen.toLocalFile());
  chooseInto(file_, entriesOf(file_.text));
  emit changed();
}

void TuyaPairForm::reread() {
  if (store_ == nullptr) return;
  // Comes before the lists are read again, because chooseInto() skips the ids in this set.
  if (store_->state() == State::paired && pairingId_) pairedHere_.insert(*pairingId_);
  readCloud();
  chooseInto(paste_, entriesOf(paste_.text));
  chooseInto(file_, entriesOf(file_.text));
  emit changed();
}

void TuyaPairForm::pairChosen() {
  if (store_ == nullptr || store_->state() == State::connecting) return;
  const auto entry = chosenEntry();
  if (!entry) return;
  // Remembered so that reread() knows which light a later paired state belongs to.
  pairingId_ = entry->devId;
  switch (tab_) {
    case Tab::cloud: {
      if (!askedCloud_ || !store_->cloudOutcome()) return;
      // The engine's own order, not the reordered list the page shows.
      const int at = positionOf(store_->cloudOutcome()->lights, entry->devId);
      if (at >= 0) store_->pairCloudLight(at, cloud_.name.trimmed());
      return;
    }
    case Tab::paste:
    case Tab::file: {
      const TuyaEntryInput& in = tab_ == Tab::paste ? paste_ : file_;
      // The position is looked up in the entries read from the same text that is passed along, so
      // the two belong together.
      const int at = in.chosenId ? positionOf(in.entries, *in.chosenId) : -1;
      if (at >= 0) store_->pairEntry(at, in.text, in.name.trimmed());
      return;
    }
    case Tab::manual:
      return;
  }
}

void TuyaPairForm::pairManual() {
  if (store_ == nullptr || store_->state() == State::connecting) return;
  // Trimmed once for both uses, so the id remembered here equals the one the engine receives.
  const QString id = devId_.trimmed();
  pairingId_ = id;
  if (!store_->pairingAvailable()) return;
  store_->lib().tuyaPairBegin(id, key_.trimmed(), address_.trimmed(), name_.trimmed());
}

void TuyaPairForm::pairAnother(bool search) {
  // Dropping the choices makes reread() pick afresh. The pasted text, the file's text and the
  // cloud outcome stay, so the remaining lights can be paired without entering them again.
  cloud_.chosenId.reset();
  paste_.chosenId.reset();
  file_.chosenId.reset();
  devId_.clear();
  key_.clear();
  address_.clear();
  name_.clear();
  // Runs before the store is told to search or cancel: it credits the finished light only while
  // the state still reads paired.
  reread();
  if (store_ == nullptr) return;
  if (search) {
    store_->search();
  } else {
    store_->cancel();
    store_->cloudCancel();
  }
}

QString TuyaPairForm::entryDetail(const QVariantMap& entry) const {
  const QString address = entry.value(QStringLiteral("address")).toString();
  // Either source is enough: the engine's own flag in the row, or a pairing made on this page that
  // the row doesn't show yet.
  const bool paired = entry.value(QStringLiteral("paired")).toBool() ||
                      pairedHere_.contains(entry.value(QStringLiteral("devId")).toString());
  if (!paired) return address;
  return address.isEmpty() ? QStringLiteral("already paired")
                           : address + QStringLiteral(" · already paired");
}

QString TuyaPairForm::candidateDetail(const QVariantMap& candidate) {
  const QString address = candidate.value(QStringLiteral("address")).toString();
  // Checked first, so a candidate that is both unsupported and paired reads as not supported.
  if (candidate.value(QStringLiteral("unsupported")).toBool()) {
    return address + QStringLiteral(" · not supported");
  }
  if (candidate.value(QStringLiteral("paired")).toBool()) {
    return address + QStringLiteral(" · already paired");
  }
  return address;
}

}  // namespace lumora::app
