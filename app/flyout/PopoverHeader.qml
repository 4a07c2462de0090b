// The title line the flyout's popovers start with: a heading with room above it.
import QtQuick
import Lumora.Controls
import QtQuick.Controls

Label {
    id: root

    property string title

    text: root.title
    topPadding: 18
    width: parent ? parent.width : implicitWidth
    height: Math.max(52, implicitHeight)
    verticalAlignment: Text.AlignTop
    wrapMode: Text.Wrap
    font.pixelSize: 13
    font.bold: true
    color: palette.windowText
    Accessible.role: Accessible.Heading
    Accessible.name: root.title
}
