# The Debian package "lumora" (CPack's DEB generator): the three programs and their desktop files
# in one package. scripts/package builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VENDOR Kivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LUMORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control video and desk lights of many makers")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumora controls video and desk lights from the system tray: Elgato network
and USB lights, Logitech Litra, Philips Hue, amaran and Godox (Bluetooth mesh),
Neewer, Razer Key Light Chroma, Tuya / Smart Life, WLED, Home Assistant and an
on-screen light. Lights are switched, dimmed, tinted and coloured alone or in
folders, effects play, and AI agents control the lights over the Model Context
Protocol.

The package holds the desktop app lumora, the agent bridge lumora-mcp and the
engine library they share.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kivo.com/)
# The shared libraries come from dpkg-shlibdeps; what the app loads by name at run time is listed:
# the QML modules its views import (and those they import in turn), Qt's X11 platform plugin and
# the SVG icon plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, \
qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtquick-layouts, \
qml6-module-qt-labs-folderlistmodel, qml6-module-qtquick-shapes, qt6-qpa-plugins, libqt6svg6")
# Bluetooth lights need BlueZ; pairings keep their keys in a Secret Service; links open in the
# browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez, gnome-keyring | keepassxc, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
include(CPack)
