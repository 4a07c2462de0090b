#include "app/settings/feedback_window.h"

#include <QGuiApplication>
#include <QQmlError>
#include <QScreen>

#include "app/engine/native_lib.h"
#include "app/platform/web_links.h"
#include "app/stores/feedback_store.h"

namespace lumora::app {
namespace {

const Installed<FeedbackWindowController, FeedbackWindow> installed;

using State = FeedbackStore::SendState;

}  // namespace

FeedbackForm::FeedbackForm(FeedbackStore& store, bool includeLogs, QObject* parent)
    : QObject(parent), store_(store), includeLogs_(includeLogs) {
  for (auto signal : {&FeedbackStore::stateChanged, &FeedbackStore::messageChanged,
                      &FeedbackStore::sentenceChanged, &FeedbackStore::formChanged}) {
    connect(&store_, signal, this, &FeedbackForm::changed);
  }
}

void FeedbackForm::setEmail(const QString& email) {
  if (email == email_) return;
  email_ = email;
  store_.clearFailure();
  emit changed();
}

void FeedbackForm::setComments(const QString& comments) {
  if (comments == comments_) return;
  comments_ = comments;
  store_.clearFailure();
  emit changed();
}

void FeedbackForm::setIncludeLogs(bool on) {
  if (on == includeLogs_) return;
  includeLogs_ = on;
  emit changed();
}

QString FeedbackForm::title() const {
  switch (store_.state()) {
    case State::sent:
      return QStringLiteral("Thanks for your report");
    case State::failed:
      return QStringLiteral("There was a problem submitting your feedback");
    case State::idle:
    case State::sending:
      break;
  }
  return QStringLiteral("Send feedback");
}

QString FeedbackForm::sentenceRichText() const { return store_.sentenceRichText(); }
bool FeedbackForm::frozen() const { return store_.isFrozen(); }
bool FeedbackForm::sending() const { return store_.state() == State::sending; }
bool FeedbackForm::sent() const { return store_.state() == State::sent; }
bool FeedbackForm::canSend() const { return store_.canSend(email_, comments_); }
QString FeedbackForm::status() const { return store_.status(email_, comments_).text; }
bool FeedbackForm::statusIsProblem() const { return store_.status(email_, comments_).isProblem; }

bool FeedbackForm::appeared() {
  store_.begin();
  emit changed();
  return email_.isEmpty();
}

void FeedbackForm::send() {
  if (!canSend()) return;
  store_.submit(email_, comments_, includeLogs_);
}

void FeedbackForm::close() { emit closeRequested(); }

void FeedbackForm::openLink(const QString& link) const { WebLinks::open(QUrl(link)); }

FeedbackWindow::~FeedbackWindow() {
  if (window_ != nullptr) window_->deleteLater();
}

void FeedbackWindow::present(bool includeLogs) {
  if (window_ != nullptr) {
    window_->show();
    window_->raise();
    window_->requestActivate();
    return;
  }
  auto* view = new QQuickView;
  auto* form = new FeedbackForm(FeedbackStore::shared(), includeLogs, view);
  view->setTitle(QStringLiteral("Feedback"));
  view->setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setMinimumSize(QSize(kWidth, kHeight));
  view->setMaximumSize(QSize(kWidth, kHeight));
  view->resize(kWidth, kHeight);
  view->setInitialProperties({{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
  view->setSource(
      QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Settings/FeedbackView.qml")));
  if (view->status() != QQuickView::Ready) {
    for (const QQmlError& error : view->errors()) {
      NativeLib::log(NativeLib::LogLevel::error, QStringLiteral("app"), error.toString());
    }
  }
  QObject::connect(form, &FeedbackForm::closeRequested, view, &QWindow::close);
  // A closed window goes with its form; the next opening starts empty.
  QObject::connect(view, &QWindow::visibleChanged, view, [view](bool visible) {
    if (!visible) view->deleteLater();
  });
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    view->setPosition(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  }
  window_ = view;
  form_ = form;
  view->show();
  view->requestActivate();
}

}  // namespace lumora::app
