// "Get the local key": three foldable steps through Tuya's developer platform to the two cloud
// codes, and what to do when a key changes. Only step 1 starts unfolded; the last step's button
// goes back to the pairing page with the codes shown.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    required property TuyaPairForm form
    // Numbers of the unfolded steps.
    property var openSteps: [1]
    readonly property url platformUrl: form.store !== null ? form.store.guideUrl("platform") : ""
    readonly property url tinyTuyaUrl: form.store !== null ? form.store.guideUrl("tinytuya") : ""

    scrolls: true
    columnWidth: 480

    function toggle(number) {
        const at = page.openSteps.indexOf(number)
        const next = page.openSteps.slice()
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(number)
        page.openSteps = next
    }

    component GuideStep: Column {
        id: step

        required property int number
        required property string title
        property string place: ""
        readonly property bool unfolded: page.openSteps.indexOf(number) >= 0
        default property alias content: body.data

        width: 480
        Accessible.role: Accessible.Grouping
        Accessible.name: "Step " + number + ": " + title

        AbstractButton {
            id: header
            objectName: "stepHeader" + step.number
            width: step.width
            topPadding: 6
            bottomPadding: 6
            Accessible.role: Accessible.Button
            Accessible.name: step.Accessible.name
            Accessible.checkable: true
            Accessible.checked: step.unfolded
            Accessible.onPressAction: header.clicked()
            onClicked: page.toggle(step.number)
            contentItem: Row {
                spacing: 8
                StepBadge {
                    number: step.number
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    text: step.title
                    font.pixelSize: 13
                    font.weight: Font.Black
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                Label {
                    visible: step.place.length > 0
                    text: step.place
                    font.pixelSize: 11
                    opacity: 0.65
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                Label {
                    text: step.unfolded ? "▾" : "▸"
                    font.pixelSize: 11
                    opacity: 0.65
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
            }
        }
        Column {
            id: body
            objectName: "stepBody" + step.number
            visible: step.unfolded
            topPadding: 8
            leftPadding: 50
            spacing: 8
            width: step.width
        }
    }

    component GuideText: Label {
        width: 430
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        textFormat: Text.StyledText
    }

    PageHeader {
        caption: "Smart Life"
        title: "Get the local key"
    }
    Label {
        topPadding: 12
        width: 480
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        text: "Smart Life doesn't show a light's local key. Tuya's developer platform does once your Smart Life account is linked to a project there. The developer account is free."
    }
    Column {
        topPadding: 24
        spacing: 8
        width: 480

        GuideStep {
            number: 1
            title: "Make a Tuya cloud project"
            place: "on a computer"

            GuideText {
                text: "Sign up on Tuya's developer platform, then go to <b>Cloud › Project Management › Create Cloud Project</b>."
                Accessible.name: "Sign up on Tuya's developer platform, then go to Cloud › Project Management › Create Cloud Project."
            }
            Grid {
                columns: 2
                columnSpacing: 12
                rowSpacing: 4
                Label {
                    id: methodLabel
                    text: "Development method"
                    font.pixelSize: 13
                    opacity: 0.65
                }
                Label {
                    width: 430 - methodLabel.implicitWidth - 12
                    text: "Smart Home"
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
                Label {
                    text: "Data center"
                    font.pixelSize: 13
                    opacity: 0.65
                }
                Label {
                    width: 430 - methodLabel.implicitWidth - 12
                    text: "The one for your Smart Life region"
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
            Label {
                width: 430
                text: "Smart Life shows your region under Me › Settings › Account and Security › Region."
                font.pixelSize: 12
                opacity: 0.65
                wrapMode: Text.WordWrap
            }
            GuideText {
                text: "Keep the API services it suggests. IoT Core and Authorization Token Management need to be among them."
            }
            Button {
                objectName: "platformButton"
                visible: String(page.platformUrl).length > 0
                text: "Open Tuya's developer platform"
                ToolTip.text: String(page.platformUrl)
                ToolTip.visible: hovered
                onClicked: AddLightMetrics.openLink(page.platformUrl)
            }
        }
        GuideStep {
            number: 2
            title: "Link your Smart Life account"

            GuideText {
                text: "In the project, go to <b>Devices › Link App Account › Add App Account › Tuya App Account Authorization</b>. Choose Automatic and Read Only Status."
                Accessible.name: "In the project, go to Devices › Link App Account › Add App Account › Tuya App Account Authorization. Choose Automatic and Read Only Status."
            }
            GuideText {
                text: "In Smart Life, tap Me, then the scan icon at the top right, and scan the code."
            }
            GuideText {
                text: "Your lights appear under All Devices. If none appear, the project's data center doesn't match your Smart Life region."
            }
        }
        GuideStep {
            number: 3
            title: "Copy two codes into Lumora"

            GuideText {
                text: "Open the project's <b>Overview</b> tab. It shows an Access ID and an Access Secret."
                Accessible.name: "Open the project's Overview tab. It shows an Access ID and an Access Secret."
            }
            GuideText {
                text: "Paste both into Lumora, then click Find my lights. Lumora finds your lights and their keys."
            }
            StepButton {
                objectName: "enterCodesButton"
                title: "Enter the codes"
                prominent: true
                spacingAbove: 0
                onTop: page.onTop
                onActivated: {
                    page.form.showCodes()
                    page.navigation.back()
                }
            }
        }
    }
    Item {
        width: 480
        height: 25
        RowDivider {
            y: 24
            width: 480
        }
    }
    Column {
        topPadding: 16
        spacing: 8
        width: 480
        Label {
            text: "If the key changes"
            font.pixelSize: 13
            font.weight: Font.Black
        }
        Label {
            width: 480
            font.pixelSize: 12
            opacity: 0.65
            wrapMode: Text.WordWrap
            text: "Removing a light from Smart Life and adding it again gives it a new key. Find your lights again, then pair the light again. Tuya's IoT Core trial lasts a month. Paired lights keep working after it ends. To get a key after that, extend the trial on the project's Service API page."
        }
        TuyaLink {
            objectName: "tinyTuyaLink"
            visible: String(page.tinyTuyaUrl).length > 0
            text: "Tuya's site looks different? See tinytuya's guide"
            url: page.tinyTuyaUrl
            onClicked: AddLightMetrics.openLink(page.tinyTuyaUrl)
        }
    }
}
