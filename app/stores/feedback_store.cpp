/*
 * Mirrors the engine's feedback state into cached fields and derives from them what the form shows
 * and allows. The engine's callback posts to the main thread, where refresh reads the state and
 * message again and signals every dependent property. begin, submit and clearFailure change the
 * engine first and then call refresh, so the cached state follows the engine rather than a guess
 * made here. Sending needs begin to have run once if later engine changes are to reach the store.
 */
#include "app/stores/feedback_store.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store whose begin registered the engine callback; read and written on the main thread.
QPointer<FeedbackStore> g_notified;

}  // namespace

// Built on the first call and kept until the program exits.
FeedbackStore& FeedbackStore::shared() {
  static FeedbackStore store(NativeLib::shared());
  return store;
}

FeedbackStore::FeedbackStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {}

void FeedbackStore::nativeFeedbackChangedCallback() {
  // The lambda captures nothing and looks at g_notified when it runs. The QPointer turns null if
  // the store dies before the posted refresh does.
  postToMain([] {
    if (g_notified != nullptr) g_notified->refresh();
  });
}

// An absent engine or function reads as 0, which overLimit treats as no limit.
int32_t FeedbackStore::commentLimit() const {
  if (!lib_.isLoaded() || lib_.table().lm_feedback_comment_limit == nullptr) return 0;
  return lib_.table().lm_feedback_comment_limit();
}

bool FeedbackStore::overLimit(const QString& comments, int32_t limit) const {
  return limit > 0 && comments.size() > limit;
}

void FeedbackStore::refresh() {
  const auto& t = lib_.table();
  SendState state = SendState::idle;
  if (lib_.isLoaded() && t.lm_feedback_state != nullptr) {
    const int32_t raw = t.lm_feedback_state();
    // The range check comes before the cast because a number outside 0 to 3 names no SendState; a
    // raw 7 or -1 leaves the state idle.
    if (raw >= 0 && raw <= 3) state = static_cast<SendState>(raw);
  }
  QString message;
  if (lib_.isLoaded() && t.lm_feedback_message != nullptr) {
    if (char* text = t.lm_feedback_message()) {
      message = QString::fromUtf8(text);
      // The text belongs to the engine's allocator, so it goes back through the engine once the
      // QString holds its own copy.
      t.lm_string_free(text);
    }
  }
  // Both fields are stored before the first signal, so a slot that reads sentence sees a matching
  // state and message. The signals go out even when nothing changed.
  state_ = state;
  message_ = message;
  emit stateChanged();
  emit messageChanged();
  emit sentenceChanged();
  emit formChanged();
}

void FeedbackStore::begin() {
  const auto& t = lib_.table();
  if (!started_) {
    if (lib_.isLoaded() && t.lm_feedback_set_callback != nullptr) {
      g_notified = this;
      t.lm_feedback_set_callback(&FeedbackStore::nativeFeedbackChangedCallback);
    }
    started_ = true;
  }
  // This reading shows the state left from before; the one after the reset picks up what the
  // engine made of it.
  refresh();
  // Clears a sent or failed state left from before; the engine keeps a running upload.
  if (lib_.isLoaded() && t.lm_feedback_reset != nullptr) t.lm_feedback_reset();
  refresh();
}

void FeedbackStore::submit(const QString& email, const QString& comments, bool includeLogs) {
  const auto& t = lib_.table();
  if (lib_.isLoaded() && t.lm_feedback_set_include_logs != nullptr) {
    // The switch is a separate engine setting, so it must be in place before the send.
    t.lm_feedback_set_include_logs(includeLogs ? 1 : 0);
  }
  lib_.feedbackSend(email, comments, QString());
  refresh();
}

void FeedbackStore::clearFailure() {
  // Tests the cached state, so an idle, running or finished send is never reset by an edit to a
  // field.
  if (state_ != SendState::failed) return;
  if (lib_.isLoaded() && lib_.table().lm_feedback_reset != nullptr)
    lib_.table().lm_feedback_reset();
  refresh();
}

bool FeedbackStore::canSend(const QString& email, const QString& comments) const {
  if (state_ != SendState::idle && state_ != SendState::failed) return false;
  if (!lib_.feedbackEmailValid(email)) return false;
  if (overLimit(comments, commentLimit())) return false;
  return !comments.trimmed().isEmpty();
}

// The first matching case wins: the send state, then the limit, then the address, then the count.
// With a limit of 1000, 1003 units give "3 characters over the 1000 limit." even beside a bad
// address, and 990 give "10 characters remaining." An empty address is not reported here, though
// canSend still puts it to the engine's check.
FeedbackStore::Status FeedbackStore::status(const QString& email, const QString& comments) const {
  if (state_ == SendState::sent) return {};
  if (state_ == SendState::sending) return {QString::fromUtf8(kSending), false};
  const int32_t limit = commentLimit();
  const qsizetype length = comments.size();
  if (overLimit(comments, limit)) {
    return {QString::number(length - limit) + QStringLiteral(" characters over the ") +
                QString::number(limit) + QStringLiteral(" limit."),
            true};
  }
  if (!email.isEmpty() && !lib_.feedbackEmailValid(email)) {
    return {QString::fromUtf8(kInvalidEmail), true};
  }
  if (!lib_.isLoaded() || limit <= 0) return {};
  return {QString::number(limit - length) + QStringLiteral(" characters remaining."), false};
}

QString FeedbackStore::sentence() const {
  switch (state_) {
    case SendState::sent:
      return QString::fromUtf8(kSentSentence);
    case SendState::failed:
      return message_.isEmpty() ? QString::fromUtf8(kFailedSentence) : message_;
    case SendState::idle:
    case SendState::sending:
      break;
  }
  return QString::fromUtf8(kIdleSentence);
}

QUrl FeedbackStore::sentenceLink() const {
  if (state_ != SendState::idle && state_ != SendState::sending) return {};
  if (!sentence().contains(QLatin1String(kLinkWords))) return {};
  return lib_.helpURL().value_or(QUrl());
}

QString FeedbackStore::sentenceRichText() const {
  const QString text = sentence();
  const QUrl link = sentenceLink();
  if (link.isEmpty()) return text.toHtmlEscaped();
  const QString words = QString::fromLatin1(kLinkWords);
  // A non-empty link means sentenceLink found the words in this same sentence, so the index is
  // never -1. Each piece is escaped on its own, leaving the anchor as the sole markup.
  const qsizetype at = text.indexOf(words);
  return text.left(at).toHtmlEscaped() + QStringLiteral("<a href=\"") +
         link.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">") +
         words.toHtmlEscaped() + QStringLiteral("</a>") +
         text.mid(at + words.size()).toHtmlEscaped();
}

void FeedbackStore::setEmail(const QString& email) {
  if (email == email_) return;
  email_ = email;
  emit emailChanged();
  // canSend and the status line are computed from the fields, so each edit announces them too.
  emit formChanged();
}

void FeedbackStore::setComments(const QString& comments) {
  if (comments == comments_) return;
  comments_ = comments;
  emit commentsChanged();
  emit formChanged();
}

}  // namespace lumora::app
