// The Scenes pane: shown once the app hands the flyout its scene store.
#include "app/flyout/flyout_model.h"
#include "app/flyout/flyout_panes.h"

namespace lumora::app {
namespace {

const FlyoutPaneRegistration registration({
    AppNavigation::FlyoutTab::scenes,
    QStringLiteral("scenes"),
    QStringLiteral("Scenes"),
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/ScenesPane.qml")),
    PaneHeights::scenesRule,
    [](const FlyoutModel& flyout) { return flyout.scenesAvailable(); },
});

}  // namespace
}  // namespace lumora::app
