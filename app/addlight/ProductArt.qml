// A product picture drawn at `frame` with only its part inside `clipRect` showing. No pictures
// ship, so a missing image leaves the area empty.
import QtQuick

Item {
    id: root

    property url source
    property rect frame
    property rect clipRect: frame

    x: clipRect.x
    y: clipRect.y
    width: clipRect.width
    height: clipRect.height
    clip: true
    Accessible.ignored: true

    Image {
        x: root.frame.x - root.clipRect.x
        y: root.frame.y - root.clipRect.y
        width: root.frame.width
        height: root.frame.height
        source: root.source
    }
}
