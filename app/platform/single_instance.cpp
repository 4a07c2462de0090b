#include "app/platform/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdio>

namespace lumora::app {
namespace {

constexpr int kHandOverMs = 2000;

QString runtimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  // Without a runtime folder: one of our own, user-only.
  const QString own = QDir::tempPath() + QStringLiteral("/lumora-") + QString::number(::getuid());
  QDir().mkpath(own);
  QFile::setPermissions(own,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return own;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

QString SingleInstance::settingsPath() {
  const QString set = qEnvironmentVariable("LUMORA_SETTINGS_PATH");
  if (!set.isEmpty()) return QFileInfo(set).absoluteFilePath();
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/Kivo/Lumora/settings.json");
}

QString SingleInstance::socketPath(const QString& settingsPath) {
  const QByteArray hash =
      QCryptographicHash::hash(settingsPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return runtimeFolder() + QStringLiteral("/lumora-") + QString::number(::getuid()) + '-' +
         QString::fromLatin1(hash);
}

bool SingleInstance::claim(const QStringList& arguments) {
  const QString path = socketPath(settingsPath());
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.tryLock(kHandOverMs * 2);
  QLocalSocket other;
  other.connectToServer(path);
  if (other.waitForConnected(kHandOverMs)) {
    other.write(
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    other.write("\n");
    other.waitForBytesWritten(kHandOverMs);
    other.disconnectFromServer();
    return false;
  }
  // Nobody answers: a socket left by a process that ended is taken over.
  QLocalServer::removeServer(path);
  if (!server_.listen(path)) {
    std::fprintf(stderr, "[app] cannot listen on %s: %s\n", path.toUtf8().constData(),
                 server_.errorString().toUtf8().constData());
  }
  return true;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    const auto consume = [this, socket] {
      while (socket->canReadLine()) {
        const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
        QStringList arguments;
        for (const auto& v : doc.array()) arguments << v.toString();
        emit relaunched(arguments);
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, consume);
    connect(socket, &QLocalSocket::disconnected, this, [socket, consume] {
      consume();
      socket->deleteLater();
    });
  }
}

}  // namespace lumora::app
