// The light discs over the camera picture, kept clear of the face-region dots.
import QtQuick
import QtQuick.Controls
import Lumora.Stores

Item {
    id: root

    required property LightingStore store
    required property int step
    // Region dot centres to keep clear of, in ascending region order.
    property list<point> avoid
    // Light id -> light-type icon, from the light store.
    property var icons: ({})

    // A disc was clicked: its light and the disc's moved centre.
    signal choose(string lightId, point at)
}
