#include "app/addlight/amaran_account.h"

namespace lumora::app {

QString AmaranAccount::shownMessage(const QString& message, bool* mock) {
  const QString ending = QString::fromLatin1(kMockEnding);
  const bool has = message.endsWith(ending);
  if (mock != nullptr) *mock = has;
  return has ? message.chopped(ending.size()).trimmed() : message;
}

void AmaranAccount::setStore(SidusStore* store) {
  if (store_ == store) return;
  if (store_ != nullptr) disconnect(store_, nullptr, this, nullptr);
  store_ = store;
  imported_.reset();
  signedIn_ = store_ != nullptr && store_->isSignedIn();
  count_ = store_ != nullptr ? store_->importedCount() : 0;
  if (store_ != nullptr) connect(store_, &SidusStore::changed, this, &AmaranAccount::follow);
  emit storeChanged();
  emit changed();
}

void AmaranAccount::follow() {
  const bool signedIn = store_->isSignedIn();
  const int count = store_->importedCount();
  if (signedIn != signedIn_) {
    const QString shown = shownMessage(store_->resultMessage());
    if (signedIn && store_->lastError().isEmpty() && !shown.isEmpty()) {
      imported_ = Imported{shown, count};
    } else {
      imported_.reset();
    }
  }
  if (count != count_ && imported_ && imported_->count != count) imported_.reset();
  signedIn_ = signedIn;
  count_ = count;
  emit changed();
}

QString AmaranAccount::title() const {
  return imported_ ? imported_->heading : QStringLiteral("Welcome back!");
}

QString AmaranAccount::note() const {
  if (store_ == nullptr) return {};
  const QString message = store_->resultMessage();
  if (message.isEmpty()) return {};
  bool mock = false;
  const QString shown = shownMessage(message, &mock);
  if (imported_ && imported_->heading == shown) {
    return mock ? QString::fromLatin1(kMockEnding) : QString();
  }
  return message;
}

}  // namespace lumora::app
