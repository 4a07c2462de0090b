// A page's caption, brand logo and title; read as one heading.
import QtQuick
import QtQuick.Controls

Column {
    id: root

    property string caption: ""
    property string brand: ""
    required property string title

    spacing: 4
    width: parent ? parent.width : 280
    Accessible.role: Accessible.Heading
    Accessible.name: caption.length > 0 ? caption + ", " + title : title

    Label {
        visible: root.caption.length > 0
        text: root.caption
        font.pixelSize: 13
        opacity: 0.65
        Accessible.ignored: true
    }
    Row {
        spacing: 8
        width: root.width
        BrandLogo {
            visible: root.brand.length > 0
            brand: root.brand
            size: 24
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "pageTitle"
            width: root.width - (root.brand.length > 0 ? 32 : 0)
            text: root.title
            font.pixelSize: 26
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }
}
