// The "All lights" box: on, off or mixed as the snapshot says. A click only asks; the box shows
// the next snapshot's answer, never its own cycling. The mixed state is in the description, as
// the desktop's accessibility has none.
import QtQuick
import QtQuick.Controls

CheckBox {
    id: root

    // true, false, or undefined for mixed
    property var included
    signal choose()

    readonly property int shown: root.included === true ? Qt.Checked
        : root.included === false ? Qt.Unchecked : Qt.PartiallyChecked

    text: "All lights"
    tristate: true
    checkState: root.shown
    font.weight: Font.DemiBold
    Accessible.description: root.included === undefined ? "mixed" : ""
    onClicked: {
        root.checkState = Qt.binding(() => root.shown)
        root.choose()
    }
}
