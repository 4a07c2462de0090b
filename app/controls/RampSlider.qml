// A slider whose track is a colour ramp: the colours the value gives, spread evenly along a
// 4 px bar with round ends under the knob.
import QtQuick
import QtQuick.Controls

Slider {
    id: root

    property var stops: []
    // Told true when a press on the slider begins and false when it ends.
    signal editingChanged(bool editing)

    onPressedChanged: root.editingChanged(root.pressed)

    background: Canvas {
        id: bar
        objectName: "ramp"
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - 2
        width: root.availableWidth
        height: 4
        property var stops: root.stops
        onStopsChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (stops.length === 0)
                return
            const g = ctx.createLinearGradient(0, 0, width, 0)
            for (let i = 0; i < stops.length; ++i)
                g.addColorStop(stops.length === 1 ? 0 : i / (stops.length - 1), stops[i])
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 2, 2)
            ctx.fill()
        }
    }
}
