// A log level's three-letter code on its rounded tag.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: badge

    required property int level

    readonly property string code: ["DBG", "INF", "WRN", "ERR"][Math.max(0, Math.min(3, badge.level))]
    readonly property color tint: badge.level === 3 ? "#ff3b30"
                                : badge.level === 2 ? "#ff9500"
                                : badge.level === 1 ? Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                              palette.windowText.b, 0.6)
                                : "#8e8e93"
    readonly property bool solid: badge.level >= 2

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 2
    radius: 3
    color: badge.solid ? badge.tint : Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.15)
    Accessible.ignored: true

    Label {
        id: label
        anchors.centerIn: parent
        text: badge.code
        font.family: "monospace"
        font.pixelSize: 9
        font.bold: true
        color: badge.solid ? "white" : badge.tint
    }
}
