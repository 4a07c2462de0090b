// The amaran vendor-cloud account page: signed out, a sign-in form (e-mail, password, region);
// signed in, the imported lights, what to do about missing or silent ones, Finish and Refresh.
// The password lives only in its field and goes to the engine at sign-in.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.AddLight

AddLightPage {
    id: page

    required property SidusStore sidus
    readonly property bool signedIn: page.sidus.isSignedIn
    // 0 US / rest of world, 1 Europe, 2 China; -1 until chosen.
    readonly property int region: regionPicker.choice

    columnTop: page.signedIn ? 56 : 95
    columnWidth: page.signedIn ? 336 : 280

    AmaranAccount {
        id: account
        store: page.sidus
    }
    FlyoutPalette {
        id: colours
    }

    product: BrandLogo {
        x: 568
        y: 95
        brand: "amaran"
        size: 24
    }

    Column {
        objectName: "signInForm"
        visible: !page.signedIn
        width: page.columnWidth
        PageHeader {
            caption: "Cloud lights"
            title: "Sign in to your\namaran account"
        }
        StepText {
            detail: "Sign in with your amaran or Sidus Link account to import your lights."
        }
        Column {
            topPadding: 24
            width: page.columnWidth
            spacing: 8
            TextField {
                id: emailField
                objectName: "emailField"
                width: page.columnWidth
                placeholderText: "Email address"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.name: "Email address"
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                width: page.columnWidth
                placeholderText: "Password"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                Accessible.name: "Password"
            }
        }
        Item {
            width: 1
            height: 12
        }
        DividedPicker {
            id: regionPicker
            objectName: "regionPicker"
            entryName: "regionEntry"
            width: page.columnWidth
            noneTitle: "Select your region…"
            choices: ["US / Rest of world", "Europe", "China"]
            Accessible.name: "Region"
        }
        StepButton {
            objectName: "signInButton"
            title: "Sign in"
            busy: page.sidus.busy
            prominent: true
            color: colours.systemBlue
            onTop: page.onTop
            enabled: !page.sidus.busy && emailField.text !== "" && passwordField.text !== ""
                     && page.region >= 0
            onActivated: {
                if (page.region >= 0)
                    page.sidus.signIn(emailField.text, passwordField.text, page.region)
            }
        }
        StepStatus {
            objectName: "signInStatus"
            error: page.sidus.lastError
            note: account.note
        }
    }

    Column {
        objectName: "signedIn"
        visible: page.signedIn
        width: page.columnWidth
        PageHeader {
            id: accountTitle
            objectName: "accountTitle"
            caption: "Cloud lights"
            title: account.title
        }
        ScrollView {
            objectName: "lightsScroll"
            width: page.columnWidth
            // As tall as its content until the column, which ends 60 points above the page's
            // bottom, runs out of room.
            height: Math.max(0, Math.min(lightsColumn.implicitHeight,
                                         page.height - 60 - page.columnTop - accountTitle.height
                                         - accountButtons.height - accountStatus.height
                                         - accountLinks.height))
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            Column {
                id: lightsColumn
                width: 320
                Label {
                    objectName: "signedInAs"
                    topPadding: 4
                    text: "Signed in as " + page.sidus.email
                    font.pixelSize: 13
                    color: page.palette.highlight
                }
                Item {
                    width: 1
                    height: 12
                }
                ChoiceCard {
                    objectName: "importedLights"
                    visible: page.sidus.importedCount > 0
                    width: 320
                    Accessible.role: Accessible.List
                    Accessible.name: {
                        const names = []
                        const rows = page.sidus.importedLights
                        for (let i = 0; i < rows.length; ++i) names.push(rows[i].name)
                        return "Imported lights: " + names.join(", ")
                    }
                    Repeater {
                        model: page.sidus.importedLights
                        Column {
                            id: importedRow
                            required property var modelData
                            required property int index
                            width: 320
                            RowDivider {
                                visible: importedRow.index > 0
                            }
                            Item {
                                width: 320
                                height: 34
                                LightTypeIcon {
                                    x: 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 24
                                    height: 24
                                    icon: importedRow.modelData.icon
                                    swatchARGB: 0
                                    Accessible.ignored: true
                                }
                                Label {
                                    x: 44
                                    width: 320 - 44 - 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: importedRow.modelData.name
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
                Item {
                    width: 1
                    height: 10
                }
                HelpCard {
                    objectName: "missingLights"
                    width: 320
                    title: "Missing lights?"
                    text: "Add your lights in the amaran app, then click Refresh."
                }
                Item {
                    width: 1
                    height: 10
                }
                HelpCard {
                    // Stands for the accessibility identifier, which Qt 6.4 lacks.
                    objectName: "sidus.notResponding"
                    width: 320
                    title: "Lights not responding?"
                    text: "Fully close the amaran app on all your devices."
                }
            }
        }
        Row {
            id: accountButtons
            spacing: 8
            StepButton {
                objectName: "finishButton"
                title: "Finish"
                prominent: true
                spacingAbove: 12
                onTop: page.onTop
                onActivated: page.navigation.closeWindow()
            }
            StepButton {
                objectName: "refreshButton"
                title: "Refresh"
                busy: page.sidus.busy
                spacingAbove: 12
                onActivated: page.sidus.refresh()
            }
        }
        StepStatus {
            id: accountStatus
            objectName: "accountStatus"
            // Its width keeps its two lines in the column even while it says nothing.
            width: page.columnWidth
            lines: 2
            error: page.sidus.lastError
            note: account.note
            ToolTip.text: page.sidus.lastError !== "" ? page.sidus.lastError : account.note
            ToolTip.visible: statusHover.hovered && ToolTip.text !== ""
            HoverHandler {
                id: statusHover
            }
        }
        HelpLinks {
            id: accountLinks
            objectName: "accountLinks"
            brand: "amaran"
            guide: false
            supportTitle: "amaran Support"
        }
    }

    footer: HelpLinks {
        visible: !page.signedIn
        brand: "amaran"
        guide: false
        supportTitle: "amaran Support"
    }
}
