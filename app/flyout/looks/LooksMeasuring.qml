// The measuring step: the engine's headline and explanation, then a tile per light in two
// columns, the one being measured kept in view.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    required property LightingStore store
    required property FlyoutModel flyout
    property bool reduceMotion: false
    // The most height the view may take; the tiles scroll within what the texts leave.
    property real room: 300
    readonly property var tiles: {
        void root.store.state
        return LooksViews.measuringTiles(root.store)
    }
    readonly property var measuringId: root.store.state.measuringLightId
    readonly property real tileWidth: (root.width - 6) / 2

    spacing: 0

    onMeasuringIdChanged: {
        if (root.measuringId === undefined) return
        for (let i = 0; i < root.tiles.length; ++i) {
            if (root.tiles[i].id !== root.measuringId) continue
            const top = Math.floor(i / 2) * 38
            if (top < flick.contentY) flick.contentY = top
            else if (top + 32 > flick.contentY + flick.height) flick.contentY = top + 32 - flick.height
        }
    }

    Label {
        id: headline
        objectName: "measuringHeadline"
        width: root.width
        text: root.store.state.measuringHeadline
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        id: detail
        objectName: "measuringDetail"
        topPadding: 4
        width: root.width
        text: root.store.state.measuringDetail
        wrapMode: Text.Wrap
        color: palette.placeholderText
    }
    Item {
        width: 1
        height: 8
    }
    Flickable {
        id: flick
        objectName: "measuringScroll"
        width: root.width
        height: Math.min(grid.implicitHeight,
                         Math.max(38, root.room - headline.height - detail.height - 8))
        contentHeight: grid.implicitHeight
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds
                                               : Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Grid {
            id: grid
            columns: 2
            columnSpacing: 6
            rowSpacing: 6

            Repeater {
                model: root.tiles

                Rectangle {
                    id: tile
                    required property var modelData
                    readonly property NativeLight light: root.flyout.lightsGeneration >= 0
                        ? root.flyout.lightFor(tile.modelData.id) as NativeLight : null
                    readonly property bool measuring: tile.modelData.measuring === true
                    readonly property bool measured: tile.modelData.measured === true
                    objectName: "measureTile-" + tile.modelData.id
                    width: root.tileWidth
                    height: 32
                    radius: 8
                    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tile.modelData.name
                    Accessible.description: tile.measuring ? "Measuring"
                        : tile.measured ? "Measured" : tile.modelData.mark
                    ToolTip.text: tile.modelData.name
                    ToolTip.visible: hover.hovered
                    HoverHandler { id: hover }

                    LightRowIcon {
                        id: icon
                        objectName: "tileIcon"
                        visible: tile.light !== null && root.flyout.iconsShown === true
                        x: 8
                        width: visible ? 24 : 0
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        light: tile.light
                        showsAvailability: false
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "tileName"
                        x: icon.visible ? 40 : 8
                        width: tile.width - x - 8 - 4 - 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.modelData.name
                        elide: Text.ElideRight
                        font.weight: tile.measuring ? Font.DemiBold : Font.Normal
                        Accessible.ignored: true
                    }
                    BusyIndicator {
                        objectName: "tileSpinner"
                        visible: tile.measuring && !root.reduceMotion
                        running: visible
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        Accessible.ignored: true
                    }
                    SymbolIcon {
                        objectName: "tileMark"
                        visible: (tile.measuring && root.reduceMotion) || (!tile.measuring && tile.measured)
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: tile.measuring ? "dot.circle" : "checkmark"
                        bold: true
                        color: tile.measuring ? palette.text : palette.highlight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
