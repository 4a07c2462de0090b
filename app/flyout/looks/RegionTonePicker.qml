// A face region's tones as a row of swatch buttons sharing the row's width: warm, neutral when
// offered, cool. The row is one accessible group, "Tone"; a press always reports its tone.
import QtQuick
import QtQuick.Controls

Row {
    id: root

    // The region's tone name; no button is selected for one that is not offered.
    property string selection
    property bool showsNeutral: true
    signal choose(string tone)

    readonly property var warm: ({ name: "Warm", swatch: Qt.rgba(1.0, 0.71, 0.42, 1) })
    readonly property var neutral: ({ name: "Neutral", swatch: Qt.rgba(0.96, 0.96, 0.96, 1) })
    readonly property var cool: ({ name: "Cool", swatch: Qt.rgba(0.73, 0.83, 1.0, 1) })
    readonly property var tones: root.showsNeutral ? [root.warm, root.neutral, root.cool]
                                                   : [root.warm, root.cool]

    objectName: "regionTonePicker"
    spacing: 4
    Accessible.role: Accessible.Grouping
    Accessible.name: "Tone"

    Repeater {
        model: root.tones
        AbstractButton {
            id: tone
            required property var modelData
            readonly property bool selected: root.selection === tone.modelData.name
            readonly property color card: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                  palette.windowText.b, 0.06)
            objectName: "tone-" + tone.modelData.name
            width: (root.width - root.spacing * (root.tones.length - 1)) / root.tones.length
            height: Math.max(28, implicitContentHeight + 8)
            text: qsTr(tone.modelData.name)
            Accessible.role: Accessible.Button
            Accessible.name: tone.text
            Accessible.selectable: true
            Accessible.selected: tone.selected
            onClicked: root.choose(tone.modelData.name)
            Accessible.onPressAction: if (tone.enabled) root.choose(tone.modelData.name)

            background: Rectangle {
                radius: 6
                color: tone.selected ? Qt.rgba(palette.highlight.r, palette.highlight.g,
                                               palette.highlight.b, 0.15)
                                     : tone.card
                border.width: tone.selected ? 2 : 1
                border.color: tone.selected ? palette.highlight
                                            : Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                      palette.windowText.b, 0.12)
            }
            contentItem: Item {
                implicitHeight: label.implicitHeight
                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: tone.modelData.swatch
                        border.width: 1
                        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                              palette.windowText.b, 0.4)
                        Accessible.ignored: true
                    }
                    Label {
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        text: tone.text
                        font.weight: tone.selected ? Font.DemiBold : Font.Normal
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
