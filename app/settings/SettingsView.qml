// The settings window: the searchable sidebar of sections on the left, the selected section's
// pane on the right (About adds its header and licence notices around its rows).
import QtQuick
import QtQuick.Controls
import Lumora.Settings

Rectangle {
    id: root

    required property SettingsWindowModel model

    color: palette.window

    Item {
        id: sidebar
        width: 180
        height: parent.height

        TextField {
            id: search
            objectName: "search"
            x: 15
            y: 4
            width: parent.width - 30
            placeholderText: "Search"
            Accessible.name: "Search"
            text: root.model.searchText
            onTextEdited: root.model.searchText = text
        }

        ListView {
            id: list
            objectName: "sections"
            anchors.top: search.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width
            topMargin: 10
            bottomMargin: 10
            spacing: 6
            clip: true
            model: root.model.sectionIds
            currentIndex: root.model.selectedRow
            Accessible.role: Accessible.List
            Accessible.name: "Settings"
            // The arrow keys pick the neighbouring section, as a click does.
            Keys.onUpPressed: if (root.model.selectedRow > 0)
                                  root.model.choose(root.model.sectionIds[root.model.selectedRow - 1])
            Keys.onDownPressed: if (root.model.selectedRow >= 0
                                    && root.model.selectedRow < root.model.sectionIds.length - 1)
                                    root.model.choose(root.model.sectionIds[root.model.selectedRow + 1])
            // Shown again: the list takes the keyboard.
            Connections {
                target: root.Window.window
                function onVisibleChanged() {
                    if (root.Window.window !== null && root.Window.window.visible) list.forceActiveFocus()
                }
            }

            delegate: Rectangle {
                id: cell
                required property string modelData
                required property int index
                readonly property bool selected: cell.index === root.model.selectedRow
                objectName: "section:" + cell.modelData
                x: 15
                width: list.width - 30
                height: 32
                radius: 5
                color: cell.selected ? palette.highlight : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: root.model.titleOf(cell.modelData)
                Accessible.selectable: true
                Accessible.selected: cell.selected
                Accessible.onPressAction: root.model.choose(cell.modelData)

                Row {
                    x: 6
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    SectionTile {
                        width: 20
                        height: 20
                        symbol: root.model.symbolOf(cell.modelData)
                        tileColour: root.model.tileOf(cell.modelData)
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        width: cell.width - 12 - 26
                        elide: Text.ElideRight
                        text: root.model.titleOf(cell.modelData)
                        color: cell.selected ? "white" : palette.windowText
                        Accessible.ignored: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.choose(cell.modelData)
                }
            }
        }
    }

    Rectangle {
        id: paneArea
        objectName: "pane"
        x: sidebar.width
        width: parent.width - sidebar.width
        height: parent.height
        color: Qt.darker(palette.window, 1.02)

        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth

            Column {
                id: stack
                x: 16
                width: paneArea.width - 32
                topPadding: 14
                bottomPadding: 14
                spacing: 10

                Item {
                    id: aboutHeader
                    visible: root.model.pane !== null && root.model.pane.sectionId === "about"
                    width: stack.width
                    height: visible ? 50 : 0
                    SectionTile {
                        id: appIcon
                        width: 40
                        height: 40
                        symbol: "lightbulb.max.fill"
                        tileColour: "#ff9500"
                    }
                    Label {
                        x: appIcon.width + 10
                        anchors.bottom: appIcon.verticalCenter
                        text: "Kivo Lumora"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Label {
                        objectName: "aboutVersion"
                        x: appIcon.width + 10
                        anchors.top: appIcon.verticalCenter
                        text: root.model.aboutVersion
                        font.pixelSize: 11
                        color: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                       palette.windowText.b, 0.6)
                    }
                }

                Repeater {
                    model: root.model.pane !== null ? root.model.pane.groups : []
                    delegate: PreferenceGroupView {
                        required property PreferenceGroup modelData
                        width: stack.width
                        model: modelData
                        recorder: root.model.hotKey
                    }
                }

                Loader {
                    objectName: "logsPane"
                    active: root.model.logs !== null
                    width: stack.width
                    height: active ? Math.max(420, paneArea.height - 28) : 0
                    sourceComponent: LogsView {
                        viewer: root.model.logs
                    }
                }

                Loader {
                    objectName: "lightingPane"
                    active: root.model.lighting !== null
                    width: stack.width
                    sourceComponent: LightingTolerancesView {
                        width: stack.width
                        controller: root.model.lighting
                    }
                }

                Label {
                    visible: aboutHeader.visible
                    text: "Licence terms:"
                    font.pixelSize: 13
                    font.bold: true
                }
                TextEdit {
                    objectName: "licences"
                    visible: aboutHeader.visible
                    width: stack.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.WordWrap
                    textFormat: TextEdit.RichText
                    font.pixelSize: 13
                    color: palette.windowText
                    text: visible ? root.model.licenceText : ""
                }
            }
        }
    }
    // A row's question, modal inside the window: "Cancel" first, the destructive action second.
    Popup {
        id: confirmation
        objectName: "confirmation"
        readonly property PreferencePane pane: root.model.pane
        anchors.centerIn: parent
        width: 300
        modal: true
        padding: 16
        closePolicy: Popup.CloseOnEscape
        visible: confirmation.pane !== null && confirmation.pane.confirming
        // Escape, or the pane going away, counts as Cancel.
        onClosed: if (confirmation.pane !== null && confirmation.pane.confirming)
                      confirmation.pane.answerConfirmation(false)

        Column {
            width: parent.width
            spacing: 8
            Label {
                objectName: "confirmMessage"
                width: parent.width
                wrapMode: Text.WordWrap
                font.bold: true
                text: confirmation.pane !== null ? confirmation.pane.confirmMessage : ""
            }
            Label {
                objectName: "confirmInformativeText"
                width: parent.width
                wrapMode: Text.WordWrap
                text: confirmation.pane !== null ? confirmation.pane.confirmInformativeText : ""
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "confirmCancel"
                    text: "Cancel"
                    Accessible.name: "Cancel"
                    Accessible.onPressAction: clicked()
                    onClicked: confirmation.pane.answerConfirmation(false)
                }
                Button {
                    id: destructive
                    objectName: "confirmAction"
                    text: confirmation.pane !== null ? confirmation.pane.confirmActionTitle : ""
                    Accessible.name: destructive.text
                    Accessible.onPressAction: clicked()
                    palette.buttonText: "#d70015"
                    onClicked: confirmation.pane.answerConfirmation(true)
                }
            }
        }
    }
}
