// "Settings…" by its keys over the stub engine, offscreen: Ctrl+, opens settings at General from
// the add-light and feedback windows, once from an open menu that shows the item, and not from
// a field that claims the keys.
#include "app/stores/settings_command.h"

#include <QApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_window.h"
#include "app/flyout/more_menu.h"
#include "app/settings/feedback_window.h"
#include "app/stores/app_windows.h"

using namespace lumora::app;

namespace {

struct ScriptedPreferences : PreferencesWindowController {
  void show(const QString& sectionId) override { *shown << sectionId; }
  QStringList* shown = nullptr;
};

// Holds the keys while it has focus, as the hot-key field does while it records.
const char* const kClaimingField = R"(
import QtQuick
Item {
    width: 200
    height: 100
    focus: true
    Keys.onShortcutOverride: (event) => { event.accepted = true }
}
)";

}  // namespace

class SettingsCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    auto preferences = std::make_unique<ScriptedPreferences>();
    preferences->shown = &sections_;
    WindowSlot<PreferencesWindowController>::install(std::move(preferences));
    sections_.clear();
  }

  void cleanup() {
    WindowSlot<PreferencesWindowController>::install(nullptr);
    auto& addLight = static_cast<AddLightWindow&>(AddLightWindowController::shared());
    if (addLight.hasWindow()) addLight.window()->close();
    auto& feedback = static_cast<FeedbackWindow&>(FeedbackWindowController::shared());
    if (feedback.window() != nullptr) feedback.window()->close();
    QTRY_VERIFY(!addLight.hasWindow() && feedback.window() == nullptr);
  }

  void ctrlCommaOpensSettingsFromEveryWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("opened");
    const QStringList general{QStringLiteral("general")};
    QTest::newRow("the add-light window") << "addLight" << general;
    QTest::newRow("the feedback window, its e-mail field focused") << "feedback" << general;
    QTest::newRow("a menu that shows the item: once") << "menu" << general;
    QTest::newRow("a field that claims the keys") << "claimingField" << QStringList{};
  }
  void ctrlCommaOpensSettingsFromEveryWindow() {
    QFETCH(QString, window);
    QFETCH(QStringList, opened);
    const SettingsCommand command;
    if (window == "menu") {
      QMenu menu;
      fillMoreMenu(menu,
                   {{MoreMenuEntry::Kind::settings, QStringLiteral("Settings\u2026"), {}, true}},
                   this);
      menu.popup(QPoint(100, 100));
      QVERIFY(QTest::qWaitForWindowExposed(&menu));
      // Keys reach the menu's window first, as from the desktop.
      QTest::keyClick(menu.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    } else {
      std::unique_ptr<QQuickView> own;
      QQuickWindow* target = nullptr;
      if (window == "addLight") {
        auto& addLight = static_cast<AddLightWindow&>(AddLightWindowController::shared());
        addLight.present();
        target = addLight.window();
      } else if (window == "feedback") {
        auto& feedback = static_cast<FeedbackWindow&>(FeedbackWindowController::shared());
        feedback.present(false);
        target = feedback.window();
      } else {
        own = std::make_unique<QQuickView>();
        QQmlComponent component(own->engine());
        component.setData(kClaimingField, QUrl(QStringLiteral("qrc:/ClaimingField.qml")));
        auto* root = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(root != nullptr, qPrintable(component.errorString()));
        root->setParent(own.get());
        root->setParentItem(own->contentItem());
        own->show();
        target = own.get();
      }
      QVERIFY(target != nullptr);
      target->requestActivate();
      QVERIFY(QTest::qWaitForWindowActive(target));
      if (window == "feedback") {
        QTRY_VERIFY(target->activeFocusItem() != nullptr &&
                    target->activeFocusItem()->objectName() == QLatin1String("email"));
      }
      QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
    }
    QCOMPARE(sections_, opened);
  }

 private:
  QStringList sections_;
};

int main(int argc, char** argv) {
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QApplication app(argc, argv);
  SettingsCommandTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_command_test.moc"
