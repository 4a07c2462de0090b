// What the amaran account page says over the vendor-cloud store: the signed-in title (the result
// of a sign-in this page saw, else "Welcome back!") and the status note (the result message,
// unless it is already the title; the mock-pairing ending split off). Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "app/stores/sidus_store.h"

namespace lumora::app {

class AmaranAccount : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AmaranAccount)
  Q_PROPERTY(lumora::app::SidusStore* store READ store WRITE setStore NOTIFY storeChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)

 public:
  static constexpr char kMockEnding[] = "Mock pairing is on. No light was contacted.";

  explicit AmaranAccount(QObject* parent = nullptr) : QObject(parent) {}

  // The message without the mock ending (trimmed); `mock` says whether it had one.
  static QString shownMessage(const QString& message, bool* mock = nullptr);

  SidusStore* store() const { return store_; }
  // The state the page first sees is taken as it is: only later changes title the page.
  void setStore(SidusStore* store);
  QString title() const;
  QString note() const;

 signals:
  void storeChanged();
  void changed();

 private:
  struct Imported {
    QString heading;
    int count = 0;
  };
  void follow();

  QPointer<SidusStore> store_;
  bool signedIn_ = false;
  int count_ = 0;
  std::optional<Imported> imported_;
};

}  // namespace lumora::app
