// The content of the shown Looks step under the camera area: the welcome page, the get-ready
// notes, the light choices or the measuring view (the lighting step has none). A new step's
// content slides in from the entry edge while the old one slides out the other way.
import QtQuick
import QtQuick.Controls
import Lumora.Stores
import Lumora.Flyout

StackView {
    id: content

    required property FlyoutModel flyout
    required property LightingStore store
    property bool reduceMotion: false
    property int entryEdge: Qt.RightEdge
    // The most height the step's scrolling list may take.
    property real room: 220
    // How far content slides: the pane's whole width, so it enters from beyond its edge.
    property real travelWidth: content.width
    readonly property real travel: content.entryEdge === Qt.RightEdge ? content.travelWidth
                                                                     : -content.travelWidth

    height: content.currentItem ? content.currentItem.implicitHeight : 0
    clip: false

    function componentFor(step) {
        switch (step) {
        case 0: return welcome
        case 1: return notes
        case 2: return choices
        case 3: return measuring
        }
        return null
    }

    function show(step, animated) {
        const next = content.componentFor(step)
        if (next === null) {
            content.clear(animated ? StackView.Transition : StackView.Immediate)
            return
        }
        if (content.depth === 0)
            content.push(next, {}, animated ? StackView.Transition : StackView.Immediate)
        else
            content.replace(null, next, {}, animated ? StackView.Transition : StackView.Immediate)
    }

    replaceEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: content.travel; to: 0; duration: 180; easing.type: Easing.OutQuad }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutQuad }
        }
    }
    replaceExit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: 0; to: -content.travel; duration: 180; easing.type: Easing.OutQuad }
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180; easing.type: Easing.OutQuad }
        }
    }
    pushEnter: content.replaceEnter
    pushExit: content.replaceExit
    popEnter: content.replaceEnter
    popExit: content.replaceExit

    Component {
        id: welcome
        LooksWelcome {
            objectName: "looksWelcome"
            width: content.width
            showSamples: content.flyout.looksWelcomeSamples
            store: content.store
            reduceMotion: content.reduceMotion
        }
    }
    Component {
        id: notes
        ScrollView {
            objectName: "notesScroll"
            width: content.width
            implicitHeight: Math.min(notesView.implicitHeight, Math.max(60, content.room))
            contentWidth: availableWidth
            LooksMeasurementNotes {
                id: notesView
                objectName: "measurementNotes"
                width: content.width
                snapshot: content.store.state
            }
        }
    }
    Component {
        id: choices
        LooksLightChoices {
            objectName: "lightChoices"
            width: content.width
            store: content.store
            flyout: content.flyout
            room: content.room
        }
    }
    Component {
        id: measuring
        LooksMeasuring {
            objectName: "measuringView"
            width: content.width
            store: content.store
            flyout: content.flyout
            reduceMotion: content.reduceMotion
            room: content.room
        }
    }
}
