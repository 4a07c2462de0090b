// The bottom of the Looks picture: the state pill while lighting, the framing pill while getting
// ready. The pill takes clicks only when it holds a button; otherwise they reach the picture.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Item {
    id: root

    required property LightingStore store
    required property int step

    // Re-read whenever the snapshot or the camera status changes.
    readonly property var notice: {
        void root.store.state
        void root.store.cameraStatus
        return LooksPills.notice(root.store)
    }
    readonly property var framing: {
        void root.store.state
        void root.store.cameraStatus
        return LooksPills.framing(root.store)
    }
    readonly property Item shownPill: root.step === 4 && root.notice.shown ? noticePill
                                    : root.step === 1 && root.framing.shown ? framingPill : null

    objectName: "looksNoticePills"
    implicitWidth: root.shownPill !== null ? root.shownPill.implicitWidth + 16 : 0
    implicitHeight: root.shownPill !== null ? root.shownPill.implicitHeight + 16 : 0

    LooksPill {
        id: noticePill
        objectName: "noticePill"
        visible: root.shownPill === noticePill
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(implicitWidth, Math.max(0, root.width - 16))

        // A pill with a button keeps its clicks from the picture; one that only tells lets
        // them through.
        MouseArea {
            objectName: "noticeClickGuard"
            z: -1
            anchors.fill: parent
            enabled: root.notice.takesPointer === true
            visible: enabled
            acceptedButtons: Qt.AllButtons
        }

        contentItem: Column {
            spacing: 4
            Label {
                objectName: "noticeMessage"
                visible: text !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 316, Math.max(0, root.width - 40))
                text: root.notice.message !== undefined ? root.notice.message : ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "white"
            }
            Loader {
                objectName: "noticeSettings"
                active: root.notice.showsSettings === true
                visible: active
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: LooksCameraSettingsButton { isPreview: false }
            }
            AbstractButton {
                id: action
                objectName: "noticeAction"
                visible: root.notice.showsSettings !== true && root.notice.actionLabel !== ""
                         && root.notice.actionLabel !== undefined
                anchors.horizontalCenter: parent.horizontalCenter
                enabled: root.notice.actionEnabled === true
                text: root.notice.actionLabel !== undefined ? root.notice.actionLabel : ""
                hoverEnabled: true
                Accessible.role: Accessible.Link
                Accessible.name: action.text
                onClicked: root.store.measureAgain()
                Accessible.onPressAction: if (action.enabled) root.store.measureAgain()
                contentItem: Label {
                    text: action.text
                    font.underline: action.hovered
                    color: palette.highlight
                    opacity: action.enabled ? 1 : 0.45
                    Accessible.ignored: true
                }
            }
        }
    }

    LooksPill {
        id: framingPill
        objectName: "framingPill"
        visible: root.shownPill === framingPill
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(implicitWidth, Math.max(0, root.width - 16))

        contentItem: Row {
            spacing: 6
            SymbolIcon {
                objectName: "framingSymbol"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: root.framing.symbol !== undefined ? root.framing.symbol : ""
                color: "white"
                Accessible.ignored: true
            }
            Label {
                objectName: "framingText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, framingPill.availableWidth - 20)
                text: root.framing.text !== undefined ? root.framing.text : ""
                wrapMode: Text.Wrap
                color: "white"
            }
        }
    }
}
