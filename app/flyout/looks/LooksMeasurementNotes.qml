// The get-ready step's advice: a warning when the camera sets its own exposure, then one row per
// note of the engine, each with its symbol.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    property lightingSnapshot snapshot

    spacing: 0

    Item {
        visible: root.snapshot.exposureUnlocked
        width: root.width
        height: visible ? notice.implicitHeight + 8 : 0
        FlyoutNotice {
            id: notice
            objectName: "exposureNotice"
            y: 4
            width: root.width
            symbol: "exclamationmark.triangle"
            message: "Your camera adjusts exposure automatically, so brightness may stay the "
                     + "same when your lights change."
        }
    }

    Repeater {
        model: root.snapshot.measurementNotes

        Item {
            id: note
            required property lightingMeasurementNote modelData
            required property int index
            objectName: "note" + note.index
            width: root.width
            height: noteText.implicitHeight + 10

            SymbolIcon {
                objectName: "noteSymbol" + note.index
                y: 5
                x: 3
                width: 16
                height: 16
                name: LooksViews.noteSymbol(note.index)
                color: palette.placeholderText
                Accessible.ignored: true
            }
            Label {
                id: noteText
                objectName: "noteText" + note.index
                x: 22 + 12
                y: 5
                width: root.width - x
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                text: "<b>" + note.esc(note.modelData.title) + ".</b> <font color=\""
                      + palette.placeholderText + "\">" + note.esc(note.modelData.text)
                      + "</font>"
                Accessible.name: note.modelData.title + ". " + note.modelData.text
            }

            function esc(s) {
                return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            }
        }
    }
}
