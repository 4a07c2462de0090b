// A button drawn as a link in the 12-point font; with an address, its tooltip shows it.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: link

    property url url

    hoverEnabled: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
    ToolTip.text: String(link.url)
    ToolTip.visible: hovered && String(link.url).length > 0
    contentItem: Label {
        text: link.text
        font.pixelSize: 12
        font.underline: link.hovered
        color: link.palette.link
        Accessible.ignored: true
    }
}
