// The feedback window over the stub engine, offscreen: one window whose form survives a second
// opening, a fresh form after closing, the include-logs preset, the focus rule, the failed state
// left by typing, and Send passing the text as typed.
#include <dlfcn.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/settings/feedback_window.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

class FeedbackWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    void* library = NativeLib::shared().library();
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(library, "lumora_stub_answer"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(library, "lumora_stub_count"));
    args_ = reinterpret_cast<lumora_stub_telemetry_args_fn>(
        ::dlsym(library, "lumora_stub_telemetry_args"));
    clear_ = reinterpret_cast<lumora_stub_telemetry_clear_fn>(
        ::dlsym(library, "lumora_stub_telemetry_clear"));
    fire_ = reinterpret_cast<lumora_stub_feedback_fire_fn>(
        ::dlsym(library, "lumora_stub_feedback_fire"));
    QVERIFY(answer_ && count_ && args_ && clear_ && fire_);
    answer_("lm_feedback_comment_limit", "1000");
    answer_("lm_feedback_email_valid(me@example.org)", "1");
    QVERIFY(window() != nullptr);
  }

  void cleanup() {
    answer_("lm_feedback_state", "0");
    closeWindow();
  }

  void openingTwiceKeepsTheFormAndClosingStartsAnew() {
    window()->present(false);
    QVERIFY(QTest::qWaitForWindowExposed(window()->window()));
    QCOMPARE(window()->window()->title(), QString("Feedback"));
    QCOMPARE(window()->window()->size(), QSize(480, 560));
    QCOMPARE(window()->window()->minimumSize(), window()->window()->maximumSize());
    // An empty e-mail takes the keyboard first.
    QTRY_VERIFY(item("email")->hasActiveFocus());
    typeText("me@");
    QMetaObject::invokeMethod(item("includeLogs"), "toggle");
    QVERIFY(item("includeLogs")->property("checked").toBool());
    QQuickWindow* first = window()->window();
    // The second opening brings the same form forward; its argument is not applied.
    window()->present(false);
    QCOMPARE(window()->window(), first);
    QCOMPARE(item("email")->property("text").toString(), QString("me@"));
    QVERIFY(item("includeLogs")->property("checked").toBool());
    closeWindow();
    window()->present(false);
    QVERIFY(window()->window() != first);
    QCOMPARE(item("email")->property("text").toString(), QString());
    QVERIFY(!item("includeLogs")->property("checked").toBool());
  }

  void fromTheLogsPaneIncludeLogsIsTickedAndEscapeCancels() {
    window()->present(true);
    QVERIFY(QTest::qWaitForWindowExposed(window()->window()));
    QVERIFY(item("includeLogs")->property("checked").toBool());
    // Escape is Cancel.
    QTest::keyClick(window()->window(), Qt::Key_Escape);
    QTRY_VERIFY(window()->window() == nullptr);
  }

  void typingAfterAFailureGoesBackToSendFeedback() {
    window()->present(false);
    QVERIFY(QTest::qWaitForWindowExposed(window()->window()));
    QCOMPARE(item("title")->property("text").toString(), QString("Send feedback"));
    answer_("lm_feedback_state", "3");
    answer_("lm_feedback_message", "Feedback is unavailable.");
    fire_(1);
    QTRY_COMPARE(item("title")->property("text").toString(),
                 QString("There was a problem submitting your feedback"));
    QCOMPARE(item("sentence")->property("text").toString(), QString("Feedback is unavailable."));
    const int resets = count_("lm_feedback_reset");
    answer_("lm_feedback_state", "0");
    answer_("lm_feedback_message", "");
    item("comments")->forceActiveFocus();
    typeText("x");
    QCOMPARE(count_("lm_feedback_reset"), resets + 1);
    QCOMPARE(item("title")->property("text").toString(), QString("Send feedback"));
  }

  void sendPassesTheTextAsTyped() {
    window()->present(true);
    QVERIFY(QTest::qWaitForWindowExposed(window()->window()));
    QVERIFY(!item("send")->isEnabled());
    QCOMPARE(item("status")->property("text").toString(), QString("1000 characters remaining."));
    window()->form()->setEmail("me@example.org");
    window()->form()->setComments("  Two lines\nof it ");
    QTRY_VERIFY(item("send")->isEnabled());
    QCOMPARE(item("status")->property("text").toString(), QString("982 characters remaining."));
    clear_();
    QMetaObject::invokeMethod(item("send"), "clicked");
    QCOMPARE(text(args_("lm_feedback_set_include_logs", 0)), QString("1"));
    QCOMPARE(text(args_("lm_feedback_send", 0)),
             QString("me@example.org\x1f  Two lines\nof it \x1f"));
    // Sent: only Done, which closes the window.
    answer_("lm_feedback_state", "2");
    fire_(1);
    QTRY_VERIFY(item("done") != nullptr && item("done")->isVisible());
    QVERIFY(!item("cancel")->isVisible());
    QCOMPARE(item("title")->property("text").toString(), QString("Thanks for your report"));
    QMetaObject::invokeMethod(item("done"), "clicked");
    QTRY_VERIFY(window()->window() == nullptr);
  }

 private:
  static FeedbackWindow* window() {
    return dynamic_cast<FeedbackWindow*>(&FeedbackWindowController::shared());
  }
  QQuickItem* item(const char* name) const {
    return window()->window() != nullptr
               ? FindItem(window()->window()->contentItem(), QString::fromLatin1(name))
               : nullptr;
  }
  static QString text(char* raw) {
    const QString out = raw != nullptr ? QString::fromUtf8(raw) : QString("<none>");
    ::free(raw);
    return out;
  }
  static void typeText(const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(window()->window(), *c);
  }
  void closeWindow() {
    if (window()->window() == nullptr) return;
    window()->window()->close();
    QTRY_VERIFY(window()->window() == nullptr);
  }

  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_telemetry_args_fn args_ = nullptr;
  lumora_stub_telemetry_clear_fn clear_ = nullptr;
  lumora_stub_feedback_fire_fn fire_ = nullptr;
};

int main(int argc, char** argv) {
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QGuiApplication app(argc, argv);
  FeedbackWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "feedback_window_test.moc"
