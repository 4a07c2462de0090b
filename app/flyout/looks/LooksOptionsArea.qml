// The top-trailing corner of the Looks picture: the exposure info and the options menu.
import QtQuick
import QtQuick.Controls
import Lumora.Stores

Item {
    id: root

    required property LightingStore store
    // The step the pane shows (LooksStep's number).
    required property int step

    // The preview opens these editors, pointing at the picture's centre or the region's dot.
    signal showRegion(int index)
    signal showLight(string id)
}
