// The picture at the top of the Looks tab: the camera's frames, or the face the engine draws
// for its simulated source, with the face-region dots and the light discs over it; the options
// in the top-trailing corner and the notice pills at the bottom. Clicks open a region's or a
// light's editor in a popover that points at what was clicked; the editor closes as soon as the
// engine's state no longer supports it. The engine places its discs for the size reported here.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Rectangle {
    id: root

    required property LightingStore store
    // The step the pane shows (LooksStep's number).
    required property int step
    // The flyout's model: its light store and the engine's settings.
    required property FlyoutModel flyout
    // Light id -> light-type icon, for the face's and the camera picture's discs.
    property var icons: ({})
    property bool reduceMotion: false

    readonly property bool camera: root.store !== null && root.store.state.source === "Camera"
    readonly property alias previewState: preview
    readonly property bool lighting: root.step === 4
    // The camera points' centres in ascending region order, for the discs to keep clear of.
    readonly property list<point> cameraCentres: {
        const p = preview.cameraPoints
        return Object.keys(p).map(Number).sort((a, b) => a - b)
            .map(k => Qt.point(p[String(k)].x, p[String(k)].y))
    }

    function showRegion(index, at) { preview.showRegion(index, at) }
    function showLight(lightId, at) { preview.showLight(lightId, at) }
    function closeEditor(editorId) { preview.closeEditor(editorId) }

    radius: 12
    clip: true
    antialiasing: true
    color: root.camera ? "black" : Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)

    LooksPreviewState {
        id: preview
        objectName: "previewState"
        store: root.store
        flyout: root.flyout
        step: root.step
        size: Qt.size(root.width, root.height)
    }

    // The size last told to the engine; a change of width and height together is told once.
    property size reportedSize: Qt.size(0, 0)
    function sendSize() {
        if (!root.store || !root.visible || root.width <= 0 || root.height <= 0)
            return
        if (root.reportedSize.width === root.width && root.reportedSize.height === root.height)
            return
        root.reportedSize = Qt.size(root.width, root.height)
        LooksViews.reportSize(root.store, root.width, root.height)
    }
    // qmllint disable type
    function reportSize() { Qt.callLater(root.sendSize) }
    // qmllint enable type
    onWidthChanged: root.reportSize()
    onHeightChanged: root.reportSize()
    onVisibleChanged: {
        // Shown again, it tells its size again.
        if (!root.visible) root.reportedSize = Qt.size(0, 0)
        root.reportSize()
        if (root.visible) preview.appeared()
    }
    Component.onCompleted: {
        root.reportSize()
        if (root.visible) preview.appeared()
    }

    CameraPreview {
        objectName: "cameraPreview"
        anchors.fill: parent
        visible: root.camera
    }
    // A clip in Qt Quick is square, so the window's own colour rounds the frames' corners off.
    Canvas {
        id: corners
        objectName: "cameraCorners"
        anchors.fill: parent
        visible: root.camera
        readonly property color outside: root.palette.window
        onOutsideChanged: corners.requestPaint()
        onWidthChanged: corners.requestPaint()
        onHeightChanged: corners.requestPaint()
        onPaint: {
            const ctx = corners.getContext("2d")
            ctx.reset()
            ctx.fillStyle = corners.outside
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.rect(0, 0, corners.width, corners.height)
            ctx.roundedRect(0, 0, corners.width, corners.height, root.radius, root.radius)
            ctx.fill()
        }
    }
    FaceCanvas {
        id: canvas
        objectName: "faceCanvas"
        anchors.fill: parent
        visible: !root.camera
        store: root.store
        icons: root.icons
        revision: root.store ? LooksViews.revisionOf(root.store.state) : 0
        lights: root.store ? root.store.state.lights : []
        onLightSelected: (id, centre) => preview.showLight(id, centre)
        onWillPickRegion: if (preview.picksRegions) preview.willPickRegion()
        onPointsChanged: points => preview.simulatedPoints = points
    }

    // Camera mode: the dots of the tracked face, then the discs clear of them.
    LooksRegions {
        id: cameraRegions
        objectName: "cameraRegions"
        anchors.fill: parent
        visible: root.camera && Object.keys(preview.cameraPoints).length > 0
        store: root.store
        regions: root.store ? root.store.state.regions : []
        points: preview.cameraPoints
        selectedRegion: preview.selectedRegion
        showsAllDots: preview.showsRegionHint || preview.showsDotsBriefly
        hintPending: visible && preview.dotsHintPending
        reduceMotion: root.reduceMotion
        onShowHint: anchor => preview.showHint(anchor)
        onSelect: region => preview.select(region, cameraRegions.points)
    }
    LooksDiscLayer {
        objectName: "discLayer"
        anchors.fill: parent
        visible: root.camera && (root.step === 3 || root.step === 4)
        store: root.store
        step: root.step
        avoid: root.cameraCentres
        icons: root.icons
        onChoose: (lightId, at) => preview.showLight(lightId, at)
    }

    // Simulated mode: the dots the face reported, while lighting without a needed measurement.
    LooksRegions {
        id: simulatedRegions
        objectName: "simulatedRegions"
        anchors.fill: parent
        visible: !root.camera && root.lighting && root.store !== null
                 && !root.store.state.needsMeasurement
        store: root.store
        regions: root.store ? root.store.state.regions : []
        points: preview.simulatedDots
        selectedRegion: preview.selectedRegion
        showsAllDots: preview.showsRegionHint || preview.showsDotsBriefly
        hintPending: visible && preview.dotsHintPending
        reduceMotion: root.reduceMotion
        onShowHint: anchor => preview.showHint(anchor)
        onSelect: region => preview.select(region, simulatedRegions.points)
    }

    LooksOptionsArea {
        objectName: "optionsArea"
        anchors.top: parent.top
        anchors.right: parent.right
        store: root.store
        step: root.step
        onShowRegion: index => preview.showRegion(index, undefined)
        onShowLight: id => preview.showLight(id, undefined)
    }
    LooksNoticePills {
        objectName: "noticePills"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        store: root.store
        step: root.step
    }

    // The region hint, below the point just under the lowest dot.
    LooksPopover {
        id: hint
        objectName: "regionHint"
        parent: root
        target: Qt.point(preview.regionHintAnchor.x * root.width,
                         preview.regionHintAnchor.y * root.height)
        edge: Qt.BottomEdge
        shown: preview.showsRegionHint
        onOpened: preview.hintShown()
        onClosed: preview.showsRegionHint = false

        LooksAdvicePopover {
            contentItem: Row {
                spacing: 8
                Label {
                    objectName: "regionHintText"
                    width: Math.min(implicitWidth, 240 - 8 - 24)
                    text: qsTr("Click a dot on your face to adjust the lighting there.")
                    wrapMode: Text.WordWrap
                }
                AbstractButton {
                    objectName: "regionHintClose"
                    width: 24
                    height: 24
                    Accessible.name: "Close tip"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close tip"
                    hoverEnabled: true
                    onClicked: preview.showsRegionHint = false
                    Accessible.onPressAction: preview.showsRegionHint = false
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            name: "xmark.circle.fill"
                            color: palette.placeholderText
                        }
                    }
                    background: null
                }
            }
        }
    }

    // The editor of the one open light or region.
    LooksPopover {
        id: editorPopover
        objectName: "editorPopover"
        parent: root
        // The editor this popover opened for: a dismissal closes that one only.
        property string boundId: ""
        readonly property string editorId: preview.editorId
        onEditorIdChanged: if (editorId !== "") boundId = editorId
        target: Qt.point(preview.editorAnchor.x * root.width, preview.editorAnchor.y * root.height)
        edge: preview.editorArrowTop ? Qt.TopEdge : Qt.BottomEdge
        shown: preview.editorId !== ""
        onClosed: preview.dismissEditor(boundId)

        // The popover takes its size from this one child, which takes it from the editor shown
        // (a Repeater and its delegate beside it would leave the popover no width).
        Item {
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height

            Repeater {
                // One content per editor: a new editor builds its content anew.
                model: editorPopover.editorId !== "" ? [editorPopover.editorId] : []

                Loader {
                    id: content
                    objectName: "editorContent"
                    required property string modelData
                    readonly property int kind: preview.editorKind
                    readonly property NativeLight light: content.kind === 0 && root.flyout
                        && root.flyout.lightsGeneration >= 0
                        ? root.flyout.lightFor(preview.editorLightId) as NativeLight : null
                    sourceComponent: content.kind === 1 ? regionEditor
                                     : content.kind === 0 && content.light !== null ? lightEditor
                                     : null
                    // However the popover ends, the store hears of it.
                    Component.onDestruction: preview.closeEditor(content.modelData)

                    Component {
                        id: regionEditor
                        LooksRegionMixer {
                            objectName: "regionEditor"
                            entry: root.flyout.entry as ValueEntry
                            store: root.store
                            editorID: content.modelData
                            index: preview.editorRegion
                        }
                    }
                    Component {
                        id: lightEditor
                        LooksLightEditor {
                            objectName: "lightEditor"
                            entry: root.flyout.entry as ValueEntry
                            // The room the window leaves on the roomier side of the point.
                            maximumHeight: Math.max(editorPopover.roomAbove, editorPopover.roomBelow)
                                           - editorPopover.arrow
                            store: root.store
                            editorID: content.modelData
                            light: content.light
                        }
                    }
                }
            }
        }
    }
}
