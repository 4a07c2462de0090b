// One slider row: the title with the value (an exact-value entry) on its right, the track, and
// optionally five tick dots and an axis line naming both ends. While the user drags, the thumb
// and the value follow the hand even if the model reads back something else meanwhile.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

Column {
    id: root

    required property ValueEntry entry
    property string title
    // The model's value; a write is reported through valueWritten and comes back through here.
    property real value
    property real from: 0
    property real to: 100
    property string unit: "percent"
    property string minCaption
    property string maxCaption
    property url minSymbol
    property url maxSymbol
    property string accessibilityName
    property color fill: "transparent"
    // Gradient stops; with them the track is a ramp slider.
    property var ramp: []
    property bool showsRange: true
    // Whether the owner shows the slider. Its rows are built the first time it is shown and then
    // kept, so a slider that stays hidden (another tone's) costs its window almost nothing.
    property bool shown: true
    signal valueWritten(real value)

    // The user's value while a press on the track lasts.
    property var draggedValue: undefined
    readonly property real trackValue: root.draggedValue !== undefined ? root.draggedValue
                                                                       : root.value
    readonly property string name: root.accessibilityName !== "" ? root.accessibilityName
                                                                 : root.title

    function writeTrackValue(v) {
        if (root.draggedValue !== undefined)
            root.draggedValue = v
        root.valueWritten(v)
    }

    spacing: 0
    width: 300

    visible: root.shown

    Loader {
        id: rows
        property bool built: false
        width: root.width
        active: root.shown || rows.built
        onLoaded: rows.built = true
        sourceComponent: Column {
            width: root.width
            spacing: 0

            Item {
                id: titleLine
                width: parent.width
                height: Math.max(titleText.implicitHeight, entryView.implicitHeight)

                Text {
                    id: titleText
                    objectName: "title"
                    visible: root.title !== ""
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    width: Math.min(implicitWidth, parent.width - entryView.width - 8)
                    elide: Text.ElideRight
                    text: root.title
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: palette.windowText
                    Accessible.ignored: true
                }
                EditableValue {
                    id: entryView
                    objectName: "value"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: implicitWidth
                    entry: root.entry
                    value: root.trackValue
                    from: root.from
                    to: root.to
                    unit: root.unit
                    name: root.name
                    onCommitted: (v) => root.writeTrackValue(v)
                }
            }

            Item {
                width: parent.width
                height: 24

                Row {
                    objectName: "ticks"
                    visible: root.showsRange
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    anchors.leftMargin: 2
                    anchors.rightMargin: 2
                    anchors.bottomMargin: 1
                    spacing: (width - 5 * 2) / 4
                    Repeater {
                        model: 5
                        Rectangle { width: 2; height: 2; radius: 1; color: palette.mid }
                    }
                }

                Loader {
                    anchors.fill: parent
                    sourceComponent: root.ramp.length > 0 ? rampTrack : plainTrack
                }
            }

            Row {
                id: axis
                objectName: "axis"
                visible: root.showsRange
                width: parent.width
                spacing: 3

                Row {
                    id: lower
                    spacing: 3
                    Image {
                        visible: String(root.minSymbol) !== ""
                        source: root.minSymbol
                        width: 10
                        height: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "lowerEnd"
                        text: root.minCaption !== "" ? root.minCaption : root.entry.format(root.unit, root.from)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: palette.placeholderText
                    }
                }
                Item {
                    width: Math.max(8, axis.width - lower.width - upper.width - 2 * axis.spacing)
                    height: 1
                }
                Row {
                    id: upper
                    spacing: 3
                    Text {
                        objectName: "upperEnd"
                        text: root.maxCaption !== "" ? root.maxCaption : root.entry.format(root.unit, root.to)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: palette.placeholderText
                    }
                    Image {
                        visible: String(root.maxSymbol) !== ""
                        source: root.maxSymbol
                        width: 10
                        height: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    Component {
        id: plainTrack
        Slider {
            objectName: "track"
            from: root.from
            to: root.to
            value: root.trackValue
            palette.highlight: root.fill.a > 0 ? root.fill : undefined
            Accessible.name: root.name
            Accessible.description: root.entry.format(root.unit, root.trackValue)
            onPressedChanged: root.draggedValue = pressed ? root.value : undefined
            onMoved: root.writeTrackValue(value)
        }
    }

    Component {
        id: rampTrack
        RampSlider {
            objectName: "track"
            from: root.from
            to: root.to
            value: root.trackValue
            stops: root.ramp
            Accessible.name: root.name
            Accessible.description: root.entry.format(root.unit, root.trackValue)
            onEditingChanged: (editing) => root.draggedValue = editing ? root.value : undefined
            onMoved: root.writeTrackValue(value)
        }
    }
}
