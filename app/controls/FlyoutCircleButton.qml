// The flyout's round button: the flyout button made circular, filled with the accent colour when
// `accent`, its label a symbol of the app's set (`CircleGlyph`).
import QtQuick
import Lumora.Controls

FlyoutButton {
    id: root

    // The symbol's name in the app's set ("plus", "ellipsis", ...).
    property string symbol
    property bool accent: false

    circular: true
    tint: root.accent ? root.palette.highlight : null

    contentItem: Item {
        CircleGlyph {
            anchors.centerIn: parent
            name: root.symbol
            color: root.palette.buttonText
        }
    }
}
