#include "app/settings/update_backend.h"

#include <openssl/evp.h>

#include <QStringList>

#include "app/engine/native_lib.h"

namespace lumora::app {

QString UpdateError::chain() const {
  QStringList links;
  for (const UpdateError* error = this; error != nullptr; error = error->underlying.get()) {
    links << error->domain + QLatin1Char(' ') + QString::number(error->code);
  }
  return links.join(QStringLiteral(" < ")) + QStringLiteral(": ") + description;
}

void updaterLog(const QString& text, UpdaterLogLevel level) {
  NativeLib::logDiagnostic(
      level == UpdaterLogLevel::error ? NativeLib::LogLevel::error : NativeLib::LogLevel::info,
      QStringLiteral("updates"), QStringLiteral("[AppUpdater] ") + text);
}

bool verifyUpdateSignature(const QByteArray& archive, const QByteArray& signature,
                           const QString& publicKeyBase64) {
  const QByteArray key =
      QByteArray::fromBase64(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (key.size() != 32 || signature.size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), 32);
  if (pkey == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr &&
            EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                             size_t(signature.size()),
                             reinterpret_cast<const unsigned char*>(archive.constData()),
                             size_t(archive.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return ok;
}

void UpdateBackend::downloaded(const UpdateItem& item, const QByteArray& archive,
                               const QByteArray& signature, std::function<void()> install) {
  if (delegate_ == nullptr) return;
  if (!verifyUpdateSignature(archive, signature, publicKey_)) {
    updaterLog(QStringLiteral("Update %1 was not installed: its signature does not verify")
                   .arg(item.version),
               UpdaterLogLevel::error);
    delegate_->didAbort({QStringLiteral("LumoraUpdate"), 3001,
                         QStringLiteral("The update's signature does not verify."), nullptr});
    return;
  }
  delegate_->willInstallUpdateOnQuit(item, std::move(install));
}

}  // namespace lumora::app
