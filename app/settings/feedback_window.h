// The feedback window: the form over the shared feedback store, one window at a time. The form's
// e-mail, comments and include-logs switch live as long as the window.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QString>
#include <QUrl>

#include "app/stores/app_windows.h"

namespace lumora::app {

class FeedbackStore;

class FeedbackForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the feedback window builds its form")
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString comments READ comments WRITE setComments NOTIFY changed)
  Q_PROPERTY(bool includeLogs READ includeLogs WRITE setIncludeLogs NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString sentenceRichText READ sentenceRichText NOTIFY changed)
  Q_PROPERTY(bool frozen READ frozen NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(bool sent READ sent NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool statusIsProblem READ statusIsProblem NOTIFY changed)

 public:
  FeedbackForm(FeedbackStore& store, bool includeLogs, QObject* parent = nullptr);

  QString email() const { return email_; }
  QString comments() const { return comments_; }
  bool includeLogs() const { return includeLogs_; }
  // An edit also takes a failed send back to idle.
  void setEmail(const QString& email);
  void setComments(const QString& comments);
  void setIncludeLogs(bool on);

  QString title() const;
  QString sentenceRichText() const;
  bool frozen() const;
  bool sending() const;
  bool sent() const;
  bool canSend() const;
  QString status() const;
  bool statusIsProblem() const;

  // The form came on screen; true when the e-mail field should take the keyboard, false for
  // the comments.
  Q_INVOKABLE bool appeared();
  // Sends the e-mail and comments as typed.
  Q_INVOKABLE void send();
  Q_INVOKABLE void close();
  Q_INVOKABLE void openLink(const QString& link) const;

 signals:
  void changed();
  void closeRequested();

 private:
  FeedbackStore& store_;
  QString email_;
  QString comments_;
  bool includeLogs_ = false;
};

class FeedbackWindow : public FeedbackWindowController {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 560;

  ~FeedbackWindow() override;
  bool hasWindow() const override { return true; }
  void present(bool includeLogs) override;

  QQuickView* window() const { return window_; }
  FeedbackForm* form() const { return form_; }

 private:
  QPointer<QQuickView> window_;
  QPointer<FeedbackForm> form_;
};

}  // namespace lumora::app
