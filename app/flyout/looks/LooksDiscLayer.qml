// The light discs over the camera picture, kept clear of the face-region dots.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Item {
    id: root

    required property LightingStore store
    required property int step
    // Region dot centres to keep clear of, in ascending region order.
    property list<point> avoid
    // Light id -> light-type icon, from the light store.
    property var icons: ({})
    property bool reduceMotion: ReduceMotion.on

    // A disc was clicked: its light and the disc's moved centre.
    signal choose(string lightId, point at)

    function refresh() {
        rows.update(root.store, root.step, root.avoid, root.width, root.height, root.icons)
    }
    readonly property var snapshot: root.store ? root.store.state : null
    onSnapshotChanged: root.refresh()
    onStepChanged: root.refresh()
    onAvoidChanged: root.refresh()
    onWidthChanged: root.refresh()
    onHeightChanged: root.refresh()
    onIconsChanged: root.refresh()
    Component.onCompleted: root.refresh()

    LooksDiscRows {
        id: rows
    }

    Repeater {
        model: rows

        LooksDisc {
            id: one
            objectName: "disc-" + one.light.id
            x: one.disc.x - width / 2
            y: one.disc.y - height / 2
            reduceMotion: root.reduceMotion
            onChoose: root.choose(one.light.id, Qt.point(one.disc.x, one.disc.y))
            onHover: entered => root.store.sendWord("hoverLight", entered ? one.light.id : "", 0)
        }
    }
}
