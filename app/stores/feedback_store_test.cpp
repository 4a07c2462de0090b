// The feedback store's states and texts against the stub engine, whose feedback state and
// message are scripted and whose change callback fires from a thread of its own.
#include "app/stores/feedback_store.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "testing/app_engine/stub_telemetry.h"

using namespace lumora::app;
using lumora::testing::StubTelemetry;
using State = FeedbackStore::SendState;

// Each test builds its own store over one shared stub library, scripts the engine's answers by
// function name, and then checks the store's values or the calls the stub recorded.
class FeedbackStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all tests. The library has to be loaded first, because the stub's controls
  // are reached through its handle.
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<StubTelemetry>(lib_->library());
  }
  // Runs before every test and every data row, so scripted answers and call counts do not leak
  // from one to the next. The limit of 1000 and the one valid address are the defaults that the
  // rows below count on.
  void init() {
    stub_->reset();
    stub_->answer("lm_feedback_comment_limit", "1000");
    stub_->answer("lm_feedback_email_valid(me@example.org)", "1");
  }

  // Covers the four known numbers and one beyond each end of the range, both of which must fall
  // back to idle and leave the fields editable.
  void engineStatesMapToSendStates_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("frozen");
    QTest::newRow("0") << "0" << State::idle << false;
    QTest::newRow("1") << "1" << State::sending << true;
    QTest::newRow("2") << "2" << State::sent << true;
    QTest::newRow("3") << "3" << State::failed << false;
    QTest::newRow("7 reads as idle") << "7" << State::idle << false;
    QTest::newRow("negative reads as idle") << "-1" << State::idle << false;
  }
  void engineStatesMapToSendStates() {
    QFETCH(QString, raw);
    QFETCH(State, state);
    QFETCH(bool, frozen);
    FeedbackStore store(*lib_);
    stub_->answer("lm_feedback_state", raw.toUtf8().constData());
    // A new store starts idle and does not read the engine by itself, so the scripted state counts
    // only after a refresh.
    store.refresh();
    QCOMPARE(store.state(), state);
    QCOMPARE(store.isFrozen(), frozen);
  }

  // The lengths are chosen around the limit of 1000 set in init: 990 leaves 10, 1000 leaves 0 and
  // may still be sent, and 1003 is 3 over.
  void statusLineAndSending_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("problem");
    QTest::addColumn<bool>("canSend");
    const QString ok = "me@example.org";
    QTest::newRow("over the limit") << State::idle << ok << QString(1003, 'x')
                                    << "3 characters over the 1000 limit." << true << false;
    QTest::newRow("remaining") << State::idle << ok << QString(990, 'x')
                               << "10 characters remaining." << false << true;
    QTest::newRow("exactly the limit")
        << State::idle << ok << QString(1000, 'x') << "0 characters remaining." << false << true;
    // U+1F600 is two UTF-16 code units.
    QTest::newRow("an emoji counts twice")
        << State::idle << ok << QString(999, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80")
        << "1 characters over the 1000 limit." << true << false;
    // The blank text is five code units long, so the count drops to 995, yet nothing remains after
    // trimming and it cannot be sent.
    QTest::newRow("blank comments") << State::idle << ok << " \n\t\n "
                                    << "995 characters remaining." << false << false;
    QTest::newRow("invalid address") << State::idle << "nobody"
                                     << "hello"
                                     << "That email address does not look valid." << true << false;
    // An untouched address field is no problem to report, but it still blocks sending.
    QTest::newRow("empty address") << State::idle << ""
                                   << "hello"
                                   << "995 characters remaining." << false << false;
    // Both faults apply here; the status line has room for one, and the limit is tested first.
    QTest::newRow("over the limit wins over a bad address")
        << State::idle << "nobody" << QString(1001, 'x') << "1 characters over the 1000 limit."
        << true << false;
    // While an upload runs the fields are not judged at all, so neither the bad address nor the
    // excess length shows.
    QTest::newRow("sending, whatever the fields")
        << State::sending << "nobody" << QString(1003, 'x') << "Sending…" << false << false;
    QTest::newRow("sent") << State::sent << ok << "hello"
                          << "" << false << false;
    // A failed state leaves the form open, so the status line counts as in idle and a retry is
    // allowed.
    QTest::newRow("failed may send again") << State::failed << ok << "hello"
                                           << "995 characters remaining." << false << true;
  }
  void statusLineAndSending() {
    QFETCH(State, state);
    QFETCH(QString, email);
    QFETCH(QString, comments);
    QFETCH(QString, status);
    QFETCH(bool, problem);
    QFETCH(bool, canSend);
    FeedbackStore store(*lib_);
    // SendState has the engine's numbering, so the enum value can be scripted directly as the raw
    // answer.
    stub_->answer("lm_feedback_state", QByteArray::number(static_cast<int>(state)).constData());
    store.refresh();
    QCOMPARE(store.status(email, comments), (FeedbackStore::Status{status, problem}));
    QCOMPARE(store.canSend(email, comments), canSend);
    // The properties say the same for the fields the form bound.
    store.setEmail(email);
    // Setting the fields must lead to the same results as passing them in, since the property
    // getters forward the stored fields to the same methods.
    store.setComments(comments);
    QCOMPARE(store.statusText(), status);
    QCOMPARE(store.statusIsProblem(), problem);
    // Read by name through the meta-object, as a bound form would, which also checks that the
    // property is wired to canSendFields.
    QCOMPARE(store.property("canSend").toBool(), canSend);
  }

  // A limit of 0 switches off both the excess check and the countdown, so 5000 units give an empty
  // status and may be sent.
  void withoutALimitNothingIsCounted() {
    stub_->answer("lm_feedback_comment_limit", "0");
    FeedbackStore store(*lib_);
    QCOMPARE(store.status("me@example.org", QString(5000, 'x')), FeedbackStore::Status{});
    QVERIFY(store.canSend("me@example.org", QString(5000, 'x')));
  }

  // The path does not exist, so the library stays unloaded and each store method has to take its
  // fallback: idle state, no message and no limit.
  void withoutAnEngineTheFormCannotSend() {
    NativeLib none({"/nonexistent/libLumora.Native.so"});
    FeedbackStore store(none);
    store.begin();
    QCOMPARE(store.state(), State::idle);
    QVERIFY(store.message().isEmpty());
    QVERIFY(!store.canSend("me@example.org", "hello"));
    QCOMPARE(store.status("", "hello"), FeedbackStore::Status{});
    // Without an engine the address check answers false, so even a well-formed address is
    // reported; the empty one above skips that check and gets an empty status.
    QCOMPARE(store.status("me@example.org", "hello"),
             (FeedbackStore::Status{"That email address does not look valid.", true}));
    // With nothing loaded the submit has to return quietly and leave the form in its idle state.
    store.submit("me@example.org", "hello", true);
    QCOMPARE(store.sentence(), QString::fromUtf8(FeedbackStore::kIdleSentence));
  }

  // The message matters in the failed state alone. The sent row scripts "rec-1" and still expects
  // the fixed sentence, and its help link must not appear either.
  void sentences_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("help");  // the engine's help link, empty for none
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("link");
    const QString idle = QString::fromUtf8(FeedbackStore::kIdleSentence);
    QTest::newRow("idle with the help link")
        << State::idle << ""
        << "https://help.example/x" << idle << "https://help.example/x";
    QTest::newRow("idle without a link") << State::idle << ""
                                         << "" << idle << "";
    QTest::newRow("sending keeps the idle sentence") << State::sending << ""
                                                     << "" << idle << "";
    QTest::newRow("sent") << State::sent << "rec-1"
                          << "https://help.example/x"
                          << "We’ll be in touch soon."
                          << "";
    QTest::newRow("failed with the engine's message") << State::failed << "The server said no."
                                                      << ""
                                                      << "The server said no."
                                                      << "";
    QTest::newRow("failed without one")
        << State::failed << ""
        << ""
        << "Your feedback couldn’t be sent. Check your connection and try again."
        << "";
  }
  void sentences() {
    QFETCH(State, state);
    QFETCH(QString, message);
    QFETCH(QString, help);
    QFETCH(QString, sentence);
    QFETCH(QString, link);
    stub_->answer("lm_feedback_state", QByteArray::number(static_cast<int>(state)).constData());
    // An empty column leaves the answer unscripted, so those rows test the store's own wording.
    if (!message.isEmpty()) stub_->answer("lm_feedback_message", message.toUtf8().constData());
    if (!help.isEmpty()) stub_->answer("lm_link_help", help.toUtf8().constData());
    FeedbackStore store(*lib_);
    store.refresh();
    QCOMPARE(store.sentence(), sentence);
    QCOMPARE(store.sentenceLink(), QUrl(link));
    if (link.isEmpty()) {
      QVERIFY(!store.sentenceRichText().contains("<a "));
    } else {
      // The anchor must wrap exactly the link words. The test address has no character that URL
      // encoding or HTML escaping would change, so it can be compared as it stands.
      QVERIFY(store.sentenceRichText().contains("<a href=\"" + link + "\">drop us a note</a>"));
    }
  }

  // The first begin registers the callback and sets the started flag; the second skips
  // registration but resets again, hence one registration and two resets.
  void beginRegistersOnceAndResetsALeftOverState() {
    FeedbackStore store(*lib_);
    stub_->answer("lm_feedback_state", "2");
    store.begin();
    store.begin();
    QCOMPARE(stub_->count("lm_feedback_set_callback"), 1);
    QCOMPARE(stub_->count("lm_feedback_reset"), 2);
    // The stub keeps answering "sent": what the store shows is only what the engine says.
    QCOMPARE(store.state(), State::sent);
    stub_->answer("lm_feedback_state", "0");
    // Now the engine reports idle, and a further begin brings the idle sentence back.
    store.begin();
    QCOMPARE(store.sentence(), QString::fromUtf8(FeedbackStore::kIdleSentence));
  }

  // Both rows expect an explicit call, with "1" or "0", so that turning the switch off also
  // reaches the engine.
  void submitSetsTheLogsSwitchThenSendsWithEmptyData_data() {
    QTest::addColumn<bool>("includeLogs");
    QTest::newRow("with logs") << true;
    QTest::newRow("without") << false;
  }
  void submitSetsTheLogsSwitchThenSendsWithEmptyData() {
    QFETCH(bool, includeLogs);
    FeedbackStore store(*lib_);
    store.submit("me@example.org", "It flickers.", includeLogs);
    QCOMPARE(*stub_->args("lm_feedback_set_include_logs"), QStringList{includeLogs ? "1" : "0"});
    // The third argument is the empty data string that submit passes.
    QCOMPARE(*stub_->args("lm_feedback_send"), (QStringList{"me@example.org", "It flickers.", ""}));
    // This store never called begin, so the one state read comes from the refresh at the end of
    // submit.
    QCOMPARE(stub_->count("lm_feedback_state"), 1);  // read back once after sending
  }

  // A reset is expected for the failed state and for no other.
  void clearFailureResetsOnlyAFailedState_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("resets");
    QTest::newRow("failed") << State::failed << 1;
    QTest::newRow("idle") << State::idle << 0;
    QTest::newRow("sending") << State::sending << 0;
    QTest::newRow("sent") << State::sent << 0;
  }
  void clearFailureResetsOnlyAFailedState() {
    QFETCH(State, state);
    QFETCH(int, resets);
    FeedbackStore store(*lib_);
    stub_->answer("lm_feedback_state", QByteArray::number(static_cast<int>(state)).constData());
    // clearFailure looks at the cached state, so the scripted one has to be read in first.
    store.refresh();
    store.clearFailure();
    QCOMPARE(stub_->count("lm_feedback_reset"), resets);
  }

  // begin runs before the spy is attached, so its own two refreshes are not in the signal count.
  void theEnginesNotificationRefreshesOnTheMainThread() {
    FeedbackStore store(*lib_);
    store.begin();
    QSignalSpy spy(&store, &FeedbackStore::stateChanged);
    stub_->answer("lm_feedback_state", "1");
    const int readsBefore = stub_->count("lm_feedback_state");
    // Fires three notifications from the stub's thread. Each posts one refresh and each refresh
    // emits stateChanged once, which gives the three signals awaited below.
    stub_->fireFeedback(3);
    // The callback only posted: nothing was read on the engine's thread.
    QCOMPARE(stub_->count("lm_feedback_state"), readsBefore);
    // The test has not returned to the event loop yet, so the posted refreshes are still waiting;
    // the retrying check below runs the loop and lets them through.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(store.state(), State::sending);
    QCOMPARE(store.status("", ""), (FeedbackStore::Status{"Sending…", false}));
    // begin registered the callback from the test's own thread, so the thread recorded for that
    // call is the reference for every state read.
    const int64_t main = stub_->thread("lm_feedback_set_callback", 0);
    for (int i = 0; i < stub_->count("lm_feedback_state"); ++i) {
      QCOMPARE(stub_->thread("lm_feedback_state", i), main);
    }
  }

  // Follows a whole visit: open the form, have the engine announce a finished send, then open it
  // again.
  void aSuccessfulSendThenReopening() {
    FeedbackStore store(*lib_);
    store.begin();
    stub_->answer("lm_feedback_state", "2");
    stub_->answer("lm_feedback_message", "rec-9");
    stub_->fireFeedback(1);
    // The notification arrives through a posted refresh, so the check has to wait with the event
    // loop running.
    QTRY_COMPARE(store.state(), State::sent);
    QCOMPARE(store.status("me@example.org", "hi"), FeedbackStore::Status{});
    QCOMPARE(store.sentence(), QString("We’ll be in touch soon."));
    // The engine clears its state on reset; reopening shows the idle form again.
    stub_->answer("lm_feedback_state", "0");
    store.begin();
    QCOMPARE(store.state(), State::idle);
    QCOMPARE(store.sentence(), QString::fromUtf8(FeedbackStore::kIdleSentence));
  }

 private:
  // Declared before the stub's controls, which use its library handle, so that it is destroyed
  // after them.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<StubTelemetry> stub_;
};

// Supplies a core application without a GUI, whose event loop the posted refreshes need.
QTEST_GUILESS_MAIN(FeedbackStoreTest)
#include "feedback_store_test.moc"
