// The small swatch of one effect, pulsing on every frame like the effect will: one run of the
// effect, a 0.6 s rest, again.
import QtQuick
import Lumora.Controls
import Lumora.Stores

Rectangle {
    id: root

    required property EffectStore store
    required property int index
    required property real duration
    property bool mirrored: false
    property bool isDark: false
    property color tint: "white"
    property real level: 0

    radius: 6
    color: root.tint
    opacity: root.isDark && root.level <= 0 ? 0.675 : 0.675 + 0.325 * root.level

    FrameAnimation {
        running: root.visible
        onTriggered: {
            const d = Math.max(root.duration, 0.1)
            const t = (Date.now() / 1000) % (d + 0.6)
            root.level = root.store.levelAt(root.index, root.mirrored, Math.min(t / d, 1))
        }
    }
}
