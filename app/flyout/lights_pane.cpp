// The Lights pane: the first of the flyout's panes, always shown.
#include "app/flyout/flyout_panes.h"

namespace lumora::app {
namespace {

const FlyoutPaneRegistration registration({
    AppNavigation::FlyoutTab::lights,
    QStringLiteral("lights"),
    QStringLiteral("Lights"),
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/LightsPane.qml")),
    PaneHeights::lightsRule,
    nullptr,
});

}  // namespace
}  // namespace lumora::app
