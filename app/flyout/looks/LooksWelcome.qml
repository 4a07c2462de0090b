// The Looks introduction: a paragraph and a gallery of three example looks that cycles by
// itself, with sample markers showing where Looks reads the face.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    property bool showSamples: false
    property LightingStore store
    property bool reduceMotion: false
    readonly property LooksWelcomeGallery galleryState: gallery
    readonly property var examples: [
        { id: "daylight", name: "Daylight", image: "LooksWelcomeDaylight" },
        { id: "softbox", name: "Warm soft", image: "LooksWelcomeWarmSoft" },
        { id: "chroma", name: "Chroma", image: "LooksWelcomeChroma" }
    ]
    readonly property real galleryWidth: Math.min(352, root.width)

    spacing: 20

    LooksWelcomeGallery {
        id: gallery
        store: root.store
        reduceMotion: root.reduceMotion
        showSamples: root.showSamples
    }

    Label {
        objectName: "welcomeText"
        width: root.width
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: palette.placeholderText
        text: qsTr("Looks uses your camera and framing in Kivo Studio to read your environment, "
                   + "and automatically adjusts your lights to the selected ready-to-go lighting "
                   + "effect. Hit Start measuring on the next step, and Lumora will do the rest.")
    }

    Column {
        width: root.width
        spacing: 10

        Row {
            objectName: "thumbnails"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Accessible.role: Accessible.Grouping
            Accessible.name: "Example looks"

            Repeater {
                model: root.examples
                Button {
                    id: thumb
                    required property var modelData
                    required property int index
                    readonly property bool chosen: gallery.selected === thumb.index
                    objectName: "thumbnail-" + thumb.modelData.id
                    width: (root.galleryWidth - 16) / 3
                    height: width * 9 / 16
                    flat: true
                    padding: 0
                    background: Item {}
                    contentItem: Item {
                        LookArtwork {
                            anchors.fill: parent
                            lookId: thumb.modelData.id
                            name: thumb.modelData.name
                            faded: !thumb.chosen
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: thumb.chosen
                            radius: 8
                            color: "transparent"
                            border.width: 2
                            border.color: palette.highlight
                        }
                    }
                    Accessible.name: thumb.modelData.name
                    Accessible.selected: thumb.chosen
                    onClicked: gallery.select(thumb.index)
                }
            }
        }

        Rectangle {
            id: picture
            objectName: "welcomePicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.galleryWidth
            height: width * 9 / 16
            radius: 8
            color: "black"
            Accessible.role: Accessible.Graphic
            Accessible.name: gallery.description

            Repeater {
                model: root.examples
                // Cropped to fill, inside the picture's rounded corners.
                RoundedPicture {
                    required property var modelData
                    required property int index
                    anchors.fill: parent
                    source: "qrc:/lumora/looks/" + modelData.image + ".svg"
                    radius: picture.radius
                    opacity: gallery.selected === index ? 1 : 0
                    Behavior on opacity {
                        enabled: !root.reduceMotion
                        NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
                    }
                }
            }

            Canvas {
                id: markers
                objectName: "sampleMarkers"
                anchors.fill: parent
                visible: gallery.markersShown
                enabled: false
                Accessible.ignored: true
                onVisibleChanged: requestPaint()
                Connections {
                    target: gallery
                    function onChanged() { markers.requestPaint() }
                }
                onPaint: {
                    const ctx = getContext("2d")
                    const w = width
                    const h = height
                    const t = gallery.sampleTime()
                    markers.opacity = gallery.markerOpacity(t)
                    ctx.reset()
                    // Everything stays inside the picture's rounded corners.
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, w, h, picture.radius, picture.radius)
                    ctx.clip()
                    ctx.fillStyle = Qt.rgba(0, 0, 0, 0.25 * gallery.ease(t / 0.32))
                    ctx.fillRect(0, 0, w, h)
                    const s = w / 352
                    const samples = gallery.samples(gallery.selected)
                    for (let i = 0; i < samples.length; ++i) {
                        const m = samples[i]
                        const a = 0.36 + 0.42 * i
                        if (t < a) continue
                        const fx = m.fx * w, fy = m.fy * h, dx = m.dx * w, dy = m.dy * h
                        const grow = gallery.ease((t - a) / 0.28)
                        ctx.globalAlpha = 1
                        ctx.strokeStyle = m.line
                        ctx.lineWidth = 1.5 * s
                        ctx.lineCap = "round"
                        ctx.beginPath()
                        ctx.moveTo(fx, fy)
                        ctx.lineTo(fx + (dx - fx) * grow, fy + (dy - fy) * grow)
                        ctx.stroke()
                        ctx.globalAlpha = gallery.ease((t - a) / 0.09)
                        ctx.fillStyle = m.line
                        ctx.beginPath()
                        ctx.arc(fx, fy, 2 * s, 0, 2 * Math.PI)
                        ctx.fill()
                        ctx.globalAlpha = gallery.ease((t - a - 0.28) / 0.14)
                        ctx.fillStyle = Qt.rgba(1, 1, 1, 0.1)
                        ctx.beginPath()
                        ctx.arc(dx, dy, (m.diameter + 6) * s / 2, 0, 2 * Math.PI)
                        ctx.fill()
                        ctx.fillStyle = m.swatch
                        ctx.beginPath()
                        ctx.arc(dx, dy, m.diameter * s / 2, 0, 2 * Math.PI)
                        ctx.fill()
                        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.65)
                        ctx.lineWidth = 1.1 * s
                        ctx.stroke()
                    }
                }
            }
            FrameAnimation {
                running: gallery.animates && markers.visible
                onTriggered: markers.requestPaint()
            }

            Button {
                objectName: "playPause"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                width: 26
                height: 26
                flat: true
                background: Rectangle {
                    radius: 13
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
                contentItem: Item {
                    SymbolIcon {
                        objectName: "playPauseSymbol"
                        anchors.centerIn: parent
                        width: 11
                        height: 11
                        name: gallery.playing ? "pause.fill" : "play.fill"
                        bold: true
                        color: "white"
                    }
                }
                Accessible.name: gallery.playing ? "Pause look previews" : "Play look previews"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: gallery.togglePlayback()
            }
        }
    }
}
