// The Logs pane: search, level and refresh over the entry list, the More menu with export and
// feedback, the cap note, the empty text over the list, and copying the selection.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Lumora.Settings

Item {
    id: pane

    required property PreferencesLogsViewController viewer

    Component.onCompleted: pane.viewer.refresh()

    Shortcut {
        sequences: ["Ctrl+C"]
        enabled: pane.viewer.selectionCount > 0
        onActivated: pane.viewer.copy(false)
    }

    Column {
        id: stack
        anchors.fill: parent
        spacing: 8

        Row {
            id: toolbar
            spacing: 8
            TextField {
                id: search
                objectName: "searchLogs"
                width: stack.width - level.width - refresh.width - more.width - 3 * toolbar.spacing
                placeholderText: "Search logs"
                Accessible.name: "Search logs"
                text: pane.viewer.search
                onTextEdited: pane.viewer.search = text
            }
            ComboBox {
                id: level
                objectName: "level"
                model: ["All levels", "Info", "Warnings", "Errors"]
                currentIndex: pane.viewer.minLevel
                Accessible.name: "Level"
                onActivated: (index) => pane.viewer.minLevel = index
            }
            ToolButton {
                id: refresh
                objectName: "Refresh"
                text: "\u21bb"
                ToolTip.visible: hovered
                ToolTip.text: "Refresh"
                Accessible.name: "Refresh"
                Accessible.onPressAction: refresh.clicked()
                onClicked: pane.viewer.refresh()
            }
            ToolButton {
                id: more
                objectName: "More"
                text: "\u22ef"
                ToolTip.visible: hovered
                ToolTip.text: "More"
                Accessible.name: "More"
                Accessible.onPressAction: more.clicked()
                onClicked: moreMenu.popup(more, 0, more.height)
                Menu {
                    id: moreMenu
                    MenuItem {
                        text: "Export Logs\u2026"
                        onTriggered: {
                            saveDialog.selectedFile = saveDialog.currentFolder + "/"
                                    + pane.viewer.exportFileName()
                            saveDialog.open()
                        }
                    }
                    MenuItem {
                        objectName: "sendFeedback"
                        text: "Send Feedback\u2026"
                        visible: pane.viewer.canSendFeedback
                        height: visible ? implicitHeight : 0
                        onTriggered: pane.viewer.sendFeedback()
                    }
                }
            }
        }

        Label {
            objectName: "capNote"
            visible: pane.viewer.capNote !== ""
            text: pane.viewer.capNote
            font.pixelSize: 11
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.6)
        }

        Rectangle {
            width: stack.width
            height: stack.height - toolbar.height - stack.spacing
                    - (pane.viewer.capNote !== "" ? 20 : 0)
            color: palette.base
            radius: 6
            clip: true

            ListView {
                id: list
                objectName: "logEntries"
                anchors.fill: parent
                model: pane.viewer.entries
                Accessible.role: Accessible.List
                Accessible.name: "Log entries"
                ScrollBar.vertical: ScrollBar {}
                delegate: LogEntryRow {
                    width: list.width
                    viewer: pane.viewer
                    onMenuRequested: entryMenu.popup()
                }
            }

            Label {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: pane.viewer.emptyOverlay !== ""
                text: pane.viewer.emptyOverlay
                color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.6)
            }
        }
    }

    Menu {
        id: entryMenu
        MenuItem {
            text: "Copy"
            onTriggered: pane.viewer.copy(false)
        }
        MenuItem {
            text: "Copy Message"
            onTriggered: pane.viewer.copy(true)
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        title: "Export Logs"
        nameFilters: ["ZIP archives (*.zip)"]
        defaultSuffix: "zip"
        onAccepted: pane.viewer.exportTo(selectedFile)
    }

    Connections {
        target: pane.viewer
        function onExportFinished(ok: bool) {
            if (!ok) exportFailed.open()
        }
    }

    Dialog {
        id: exportFailed
        objectName: "exportFailed"
        anchors.centerIn: parent
        modal: true
        title: "Couldn't export the logs."
        standardButtons: Dialog.Ok
    }
}
