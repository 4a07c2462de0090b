// The Looks pane: its tab shows while the engine has the Looks functions, and the pane is built
// anew each time Looks shows.
#include "app/flyout/flyout_model.h"
#include "app/flyout/flyout_panes.h"

namespace lumora::app {
namespace {

const FlyoutPaneRegistration registration({
    AppNavigation::FlyoutTab::looks,
    QStringLiteral("looks"),
    QStringLiteral("Looks"),
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/looks/FlyoutLooksPane.qml")),
    PaneHeights::looksRule,
    [](const FlyoutModel& flyout) { return flyout.looksAvailable(); },
    true,
});

}  // namespace
}  // namespace lumora::app
