// The bottom of the Looks pane: the step's texts, a camera problem, and "Back" with "Next" or
// "Start measuring"; while measuring, the progress and "Cancel".
import QtQuick
import QtQuick.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    required property LightingStore store
    property int step: -1
    // Re-read whenever the snapshot or the camera status changes.
    readonly property var state: {
        if (root.step < 0 || !root.store) return {}
        void root.store.state
        void root.store.cameraStatus
        return LooksViews.footer(root.store, root.step)
    }
    readonly property var lines: root.state.lines !== undefined ? root.state.lines : []
    readonly property string problem: root.state.problem !== undefined ? root.state.problem : ""

    spacing: 7

    Repeater {
        model: root.lines
        Label {
            required property string modelData
            required property int index
            objectName: "footerLine" + index
            width: root.width
            text: modelData
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }
    }

    Item {
        objectName: "progressRow"
        visible: root.state.showsProgress === true
        width: root.width
        height: visible ? cancel.implicitHeight : 0
        ProgressBar {
            objectName: "measureProgress"
            anchors.left: parent.left
            anchors.right: cancel.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: 1
            value: root.store ? root.store.state.progressFraction : 0
            Accessible.name: "Measurement progress"
            Accessible.description: Math.round(value * 100) + "%"
        }
        Button {
            id: cancel
            objectName: "footerCancel"
            anchors.right: parent.right
            text: "Cancel"
            onClicked: root.store.sendWord("cancelMeasure", "", 0)
        }
    }

    Label {
        objectName: "cameraProblem"
        visible: root.problem !== ""
        width: root.width
        text: root.problem
        wrapMode: Text.Wrap
        font.pixelSize: 12
    }
    LooksCameraSettingsButton {
        objectName: "cameraSettings"
        visible: root.state.showsSettings === true
    }

    Item {
        objectName: "buttonRow"
        visible: root.state.showsButtons === true
        width: root.width
        height: visible ? primary.implicitHeight + 4 : 0
        readonly property real column: (width - 8) / 2

        Button {
            objectName: "footerBack"
            visible: root.state.showsBack === true
            y: 4
            width: parent.column
            text: "Back"
            enabled: root.state.backEnabled === true
            onClicked: LooksViews.back(root.store, root.step)
        }
        Button {
            id: primary
            objectName: "footerPrimary"
            x: parent.column + 8
            y: 4
            width: parent.column
            highlighted: true
            text: root.state.primaryTitle !== undefined ? root.state.primaryTitle : ""
            enabled: root.state.primaryEnabled === true
            onClicked: LooksViews.primary(root.store, root.step)
        }
    }
}
