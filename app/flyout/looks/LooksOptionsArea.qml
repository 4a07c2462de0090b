// The top-trailing corner of the Looks picture while getting ready or lighting: the exposure
// info (lighting with an unheld exposure) and the options menu.
import QtQuick
import Lumora.Stores
import Lumora.Flyout

Item {
    id: root

    required property LightingStore store
    // The step the pane shows (LooksStep's number).
    required property int step

    // The preview opens these editors, pointing at the picture's centre or the region's dot.
    signal showRegion(int index)
    signal showLight(string id)
    readonly property alias optionsMenu: optionsMenu

    objectName: "looksOptionsArea"
    visible: root.step === 1 || root.step === 4
    implicitWidth: visible ? row.implicitWidth + 16 : 0
    implicitHeight: visible ? row.implicitHeight + 16 : 0

    LooksOptionsFeed {
        id: feed
        store: root.store
        step: root.step
    }

    Row {
        id: row
        x: 8
        y: 8
        spacing: 6

        Loader {
            objectName: "exposureInfoSlot"
            anchors.verticalCenter: parent.verticalCenter
            active: root.step === 4 && root.store.state.exposureUnlocked
            visible: active
            sourceComponent: LooksExposureInfo {}
        }
        LooksOptionsMenu {
            id: optionsMenu
            anchors.verticalCenter: parent.verticalCenter
            items: feed.items
            store: root.store
            onShowRegion: (index) => root.showRegion(index)
            onShowLight: (id) => root.showLight(id)
        }
    }
}
