// The feedback form's model: what the form shows (the sentence above it, the status line under
// it), whether it may send and whether its fields are frozen, over the engine's feedback state,
// which the store reads back after every change the engine announces.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "app/engine/native_lib.h"

namespace lumora::app {

class FeedbackStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(SendState state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(bool frozen READ isFrozen NOTIFY stateChanged)
  Q_PROPERTY(QString sentence READ sentence NOTIFY sentenceChanged)
  Q_PROPERTY(QUrl sentenceLink READ sentenceLink NOTIFY sentenceChanged)
  Q_PROPERTY(QString sentenceRichText READ sentenceRichText NOTIFY sentenceChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString comments READ comments WRITE setComments NOTIFY commentsChanged)
  Q_PROPERTY(bool canSend READ canSendFields NOTIFY formChanged)
  Q_PROPERTY(QString status READ statusText NOTIFY formChanged)
  Q_PROPERTY(bool statusIsProblem READ statusIsProblem NOTIFY formChanged)

 public:
  // Numbered as the engine numbers its feedback state.
  enum class SendState : int32_t { idle = 0, sending = 1, sent = 2, failed = 3 };
  Q_ENUM(SendState)

  struct Status {
    QString text;
    bool isProblem = false;
    friend bool operator==(const Status&, const Status&) = default;
  };

  static constexpr char kIdleSentence[] =
      "We’d love to hear how we can improve Lumora and make it even better for you. Let us know "
      "in the form below, or drop us a note any time.";
  static constexpr char kLinkWords[] = "drop us a note";
  static constexpr char kSentSentence[] = "We’ll be in touch soon.";
  static constexpr char kFailedSentence[] =
      "Your feedback couldn’t be sent. Check your connection and try again.";
  static constexpr char kSending[] = "Sending…";
  static constexpr char kInvalidEmail[] = "That email address does not look valid.";

  // The app's one store over the shared binding; created on first use, on the main thread.
  static FeedbackStore& shared();
  explicit FeedbackStore(const NativeLib& lib, QObject* parent = nullptr);

  // The binding whose feedback functions the menus test before they offer feedback.
  const NativeLib& lib() const { return lib_; }

  SendState state() const { return state_; }
  const QString& message() const { return message_; }
  bool isFrozen() const { return state_ == SendState::sending || state_ == SendState::sent; }
  QString sentence() const;
  // The link that the words "drop us a note" carry in the idle sentence, empty when none.
  QUrl sentenceLink() const;
  // The sentence as Qt rich text, with the link when there is one.
  QString sentenceRichText() const;

  bool canSend(const QString& email, const QString& comments) const;
  Status status(const QString& email, const QString& comments) const;
  // The engine's limit of the comments in UTF-16 code units; 0 or less is none.
  int32_t commentLimit() const;

  // The form's fields, for a form bound to the properties.
  const QString& email() const { return email_; }
  const QString& comments() const { return comments_; }
  void setEmail(const QString& email);
  void setComments(const QString& comments);
  bool canSendFields() const { return canSend(email_, comments_); }
  QString statusText() const { return status(email_, comments_).text; }
  bool statusIsProblem() const { return status(email_, comments_).isProblem; }

  Q_INVOKABLE void refresh();
  // Run each time the form is shown.
  Q_INVOKABLE void begin();
  Q_INVOKABLE void submit(const QString& email, const QString& comments, bool includeLogs);
  Q_INVOKABLE void submitFields(bool includeLogs) { submit(email_, comments_, includeLogs); }
  // Leaves a failed state; the form calls it when a field changes.
  Q_INVOKABLE void clearFailure();

  // Registered with the engine; called on an engine thread, it only schedules a refresh.
  static void nativeFeedbackChangedCallback();

 signals:
  void stateChanged();
  void messageChanged();
  void sentenceChanged();
  void emailChanged();
  void commentsChanged();
  void formChanged();

 private:
  bool overLimit(const QString& comments, int32_t limit) const;

  const NativeLib& lib_;
  SendState state_ = SendState::idle;
  QString message_;
  bool started_ = false;
  QString email_;
  QString comments_;
};

}  // namespace lumora::app
