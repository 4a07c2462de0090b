#!/usr/bin/python3
"""A StatusNotifierWatcher with a registered host, on the session bus it is given.

Qt reads the watcher's properties through introspection, so the introspection data lists them.
Each item registration is printed as "registered <service> <sender>". `--menu SERVICE` instead
prints the labels of that item's menu (dbusmenu), one a line, or clicks the entry whose label is
given with `--click`.

With `--notifications` it is also the desktop's notification server: each Notify is printed as
"notify " and a JSON object of its arguments (with the id it got), and a line "invoke <id> <key>"
on standard input chooses that action of that notification, as a user would.
"""
import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPS = "org.freedesktop.DBus.Properties"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(str(service))
        print("registered", service, sender, flush=True)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


NOTIFICATIONS = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        notification_id = replaces_id or self.last_id + 1
        self.last_id = max(self.last_id, notification_id)
        print("notify", json.dumps({
            "id": int(notification_id), "app_name": str(app_name), "app_icon": str(app_icon),
            "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()}, "expire_timeout": int(timeout),
        }), flush=True)
        return dbus.UInt32(notification_id)

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, notification_id):
        print("close", int(notification_id), flush=True)
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "Lumora tests", "1", "1.2")

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, notification_id, key):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    def command(self, line):
        words = line.split()
        if len(words) == 3 and words[0] == "invoke":
            self.ActionInvoked(dbus.UInt32(int(words[1])), words[2])
            self.NotificationClosed(dbus.UInt32(int(words[1])), dbus.UInt32(2))


def menu(service, click):
    bus = dbus.SessionBus()
    # An item registers its bus name, or its unique name and the path.
    item = bus.get_object(service, "/StatusNotifierItem")
    path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPS)
    dbusmenu = dbus.Interface(bus.get_object(service, path), "com.canonical.dbusmenu")
    dbusmenu.AboutToShow(0)
    _, layout = dbusmenu.GetLayout(0, -1, ["label", "type"])
    for child in layout[2]:
        entry_id, props = child[0], child[1]
        if props.get("type") == "separator":
            continue
        label = str(props.get("label", ""))
        if click is None:
            print(label, flush=True)
        elif label == click:
            dbusmenu.Event(entry_id, "clicked", dbus.Int32(0), dbus.UInt32(0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--menu")
    parser.add_argument("--click")
    parser.add_argument("--notifications", action="store_true")
    args = parser.parse_args()
    if args.menu:
        menu(args.menu, args.click)
        return 0
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    watcher = Watcher(bus)
    loop = GLib.MainLoop()
    if args.notifications:
        server_name = dbus.service.BusName(NOTIFICATIONS, bus)
        server = Notifications(bus)

        def read(source, _condition):
            line = source.readline()
            if not line:
                return False
            server.command(line)
            return True

        GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, read)
    print("ready", flush=True)
    # Ends with the bus, or after ten minutes at the latest.
    GLib.timeout_add_seconds(600, loop.quit)
    bus.call_on_disconnection(lambda *_: loop.quit())
    loop.run()
    del name, watcher
    return 0


if __name__ == "__main__":
    sys.exit(main())
