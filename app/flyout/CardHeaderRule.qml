// The hairline under a row's header inside its card: the card's colour, in line with the name
// column when icons are drawn, running 10 px past the trailing edge.
import QtQuick
import Lumora.Controls

Item {
    id: root

    property bool iconsShown: false
    property bool dark: palette.window.hslLightness < 0.5

    implicitHeight: 8
    height: implicitHeight

    FlyoutRowSurface {
        objectName: "rule"
        x: root.iconsShown ? 42 : 0
        y: 7
        width: root.width - x + 10
        height: 1
        cornerRadius: 0
        dark: root.dark
    }
}
