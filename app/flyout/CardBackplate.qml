// The slice of card behind one row of the light list: a folder's header is the card's top, its
// members are slices and the last one closes it; a light of its own is a whole card. It draws the
// hairline between rows inside a card and the drop-target tint, and takes no clicks.
import QtQuick
import Lumora.Controls

Item {
    id: root

    // "whole", "head", "member" or "memberLast".
    property string segment: "whole"
    property bool isDropTarget: false
    property bool dark: palette.window.hslLightness < 0.5
    property color accent: palette.highlight

    readonly property color card: surface.card
    readonly property bool member: root.segment === "member" || root.segment === "memberLast"
    // Member slices reach under the row above.
    readonly property real extension: root.member ? 8 : 0

    // The card colour's one source; the slices are drawn in it.
    FlyoutRowSurface {
        id: surface
        visible: false
        dark: root.dark
    }

    Canvas {
        id: slice
        objectName: "slice"
        x: 0
        y: -root.extension
        width: root.width
        height: root.height + root.extension
        property string segment: root.segment
        property bool tinted: root.isDropTarget
        property color card: root.card
        property color accent: root.accent
        onSegmentChanged: requestPaint()
        onTintedChanged: requestPaint()
        onCardChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        function radii() {
            // top-left, top-right, bottom-right, bottom-left
            switch (segment) {
            case "head": return [12, 12, 0, 0]
            case "member": return [0, 0, 0, 0]
            case "memberLast": return [0, 0, 12, 12]
            default: return [12, 12, 12, 12]
            }
        }

        function shape(ctx) {
            const r = radii()
            const w = width, h = height
            ctx.beginPath()
            ctx.moveTo(r[0], 0)
            ctx.lineTo(w - r[1], 0)
            if (r[1] > 0) ctx.arcTo(w, 0, w, r[1], r[1])
            ctx.lineTo(w, h - r[2])
            if (r[2] > 0) ctx.arcTo(w, h, w - r[2], h, r[2])
            ctx.lineTo(r[3], h)
            if (r[3] > 0) ctx.arcTo(0, h, 0, h - r[3], r[3])
            ctx.lineTo(0, r[0])
            if (r[0] > 0) ctx.arcTo(0, 0, r[0], 0, r[0])
            ctx.closePath()
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            shape(ctx)
            ctx.fillStyle = card
            ctx.fill()
            if (tinted) {
                ctx.globalAlpha = 0.22
                ctx.fillStyle = accent
                ctx.fill()
                ctx.globalAlpha = 1
            }
            // The rule between rows of one card, along the bottom edge.
            if (segment === "head" || segment === "member") {
                const inset = segment === "member" ? 52 : 0
                ctx.fillStyle = card
                ctx.fillRect(inset, height - 1, width - inset, 1)
            }
        }
    }
}
