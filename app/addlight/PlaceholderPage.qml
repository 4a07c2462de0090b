// A page whose content comes with a later area (the vendor cloud, the Tuya key guides): its
// header and the way back.
import QtQuick
import Lumora.AddLight

AddLightPage {
    id: page

    required property string kind

    PageHeader {
        title: page.kind === "cloud" ? "Connect cloud lights" : "Smart Life"
    }
}
