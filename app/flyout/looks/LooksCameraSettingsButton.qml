// "Open camera settings". The desktop has no camera privacy settings to open, so the button
// does nothing, as it does when it is only a picture.
import QtQuick
import QtQuick.Controls

Button {
    property bool isPreview: false
    text: "Open camera settings"
}
