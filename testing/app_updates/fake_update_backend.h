// A scripted software-update backend for the coordinator's tests: it records what the coordinator
// asks (start, checks, resets, the feed before each), and delivers updates signed with a key
// made for the process, or with a bad signature, through the same verifier as any backend.
#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/settings/app_updater.h"
#include "app/settings/update_backend.h"

namespace lumora::testing {

class FakeUpdateBackend : public app::UpdateBackend {
 public:
  struct Script {
    bool canCheck = true;
    bool allowsAutomatic = false;
    bool automatic = false;
  };

  FakeUpdateBackend(const QString& key, Script script) : UpdateBackend(key), script_(script) {
    lastSlot() = this;
  }
  ~FakeUpdateBackend() override {
    if (lastSlot() == this) lastSlot() = nullptr;
  }

  static app::AppUpdater::BackendFactory factory(Script script) {
    return [script](const QString& key) { return std::make_unique<FakeUpdateBackend>(key, script); };
  }
  // The newest backend made, null when it is gone.
  static FakeUpdateBackend* last() { return lastSlot(); }

  // The public half of the process's signing key, base64.
  static QString publicKey() {
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key(), raw, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(size)).toBase64());
  }
  static QByteArray sign(const QByteArray& data) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key());
    EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(data.data()),
                   size_t(data.size()));
    EVP_MD_CTX_free(context);
    return QByteArray(reinterpret_cast<const char*>(signature), int(size));
  }

  // A downloaded archive with a good signature.
  void deliverVerified(const app::UpdateItem& item) {
    const QByteArray archive = "archive of " + item.version.toUtf8();
    deliver(item, archive, sign(archive));
  }
  void deliver(const app::UpdateItem& item, const QByteArray& archive, const QByteArray& signature) {
    downloaded(item, archive, signature, [this] { ++installs_; });
  }
  void abort() { delegate()->didAbort({QStringLiteral("Fake"), 4, QStringLiteral("aborted"), {}}); }
  app::UpdateBackendDelegate* owner() const { return delegate(); }

  void setUserAgent(const QString& userAgent) override { userAgent_ = userAgent; }
  bool canCheckForUpdates() const override { return script_.canCheck; }
  bool allowsAutomaticUpdates() const override { return script_.allowsAutomatic; }
  bool automaticallyDownloadsUpdates() const override { return script_.automatic; }
  void setAutomaticallyDownloadsUpdates(bool on) override {
    script_.automatic = on;
    emit automaticallyDownloadsUpdatesChanged();
  }
  void startUpdater() override {
    ++starts_;
    feeds_ << delegate()->feedURLString().value_or(QString());
  }
  void checkForUpdates() override {
    ++checks_;
    feeds_ << delegate()->feedURLString().value_or(QString());
  }
  void resetUpdateCycle() override { ++resets_; }

  const QString& userAgent() const { return userAgent_; }
  int starts() const { return starts_; }
  int checks() const { return checks_; }
  int resets() const { return resets_; }
  int installs() const { return installs_; }
  // The feed handed over at each start and check.
  const QStringList& feeds() const { return feeds_; }

 private:
  static FakeUpdateBackend*& lastSlot() {
    static FakeUpdateBackend* last = nullptr;
    return last;
  }
  static EVP_PKEY* key() {
    static EVP_PKEY* made = [] {
      EVP_PKEY* out = nullptr;
      EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
      EVP_PKEY_keygen_init(context);
      EVP_PKEY_keygen(context, &out);
      EVP_PKEY_CTX_free(context);
      return out;
    }();
    return made;
  }

  Script script_;
  QString userAgent_;
  QStringList feeds_;
  int starts_ = 0;
  int checks_ = 0;
  int resets_ = 0;
  int installs_ = 0;
};

}  // namespace lumora::testing
