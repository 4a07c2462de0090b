#!/usr/bin/python3
"""A StatusNotifierWatcher with a registered host, on the session bus it is given.

Qt reads the watcher's properties through introspection, so the introspection data lists them.
Each item registration is printed as "registered <service> <sender>". `--menu SERVICE` instead
prints the labels of that item's menu (dbusmenu), one a line, or clicks the entry whose label is
given with `--click`.
"""
import argparse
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
    args = parser.parse_args()
    if args.menu:
        menu(args.menu, args.click)
        return 0
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    watcher = Watcher(bus)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    # Ends with the bus, or after ten minutes at the latest.
    GLib.timeout_add_seconds(600, loop.quit)
    bus.call_on_disconnection(lambda *_: loop.quit())
    loop.run()
    del name, watcher
    return 0


if __name__ == "__main__":
    sys.exit(main())
