// The flyout's named colours and slider ramps; the white channel's colour is the desktop's
// secondary text colour, which the user takes from its own palette.
import QtQuick

QtObject {
    readonly property var kelvinRamp: [Qt.rgba(255 / 255, 179 / 255, 102 / 255, 1),
        Qt.rgba(255 / 255, 190 / 255, 122 / 255, 1), Qt.rgba(255 / 255, 240 / 255, 233 / 255, 1),
        Qt.rgba(255 / 255, 245 / 255, 246 / 255, 1), Qt.rgba(227 / 255, 231 / 255, 255 / 255, 1)]
    readonly property var hueRamp: [Qt.hsva(0, 1, 1, 1), Qt.hsva(60 / 360, 1, 1, 1),
        Qt.hsva(120 / 360, 1, 1, 1), Qt.hsva(180 / 360, 1, 1, 1), Qt.hsva(240 / 360, 1, 1, 1),
        Qt.hsva(300 / 360, 1, 1, 1), Qt.hsva(1, 1, 1, 1)]
    readonly property var tintRamp: [Qt.rgba(76 / 255, 217 / 255, 100 / 255, 1), "white",
        Qt.rgba(224 / 255, 90 / 255, 217 / 255, 1)]
    readonly property color rgbwRed: Qt.rgba(224 / 255, 27 / 255, 36 / 255, 1)
    readonly property color rgbwGreen: Qt.rgba(46 / 255, 194 / 255, 126 / 255, 1)
    readonly property color rgbwBlue: Qt.rgba(53 / 255, 132 / 255, 228 / 255, 1)
    // A fixed blue and red, whatever colours the desktop has.
    readonly property color systemBlue: Qt.rgba(0, 122 / 255, 1, 1)
    readonly property color systemRed: Qt.rgba(1, 59 / 255, 48 / 255, 1)
}
