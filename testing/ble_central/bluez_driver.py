#!/usr/bin/python3
"""Drives python-dbusmock's bluez5 template for the app's Bluetooth tests, only through the
mock's own D-Bus interface (org.bluez.Mock and org.freedesktop.DBus.Mock) on the bus named by
DBUS_SYSTEM_BUS_ADDRESS. One JSON array per line on stdin; one "ok ..." or "error ..." line back.

  ["adapter"]                       adds hci0 (powered)
  ["device", address, name]         adds a device
  ["advertise", address, props]     RSSI, Name, UUIDs, ServiceData {uuid: hex},
                                    ManufacturerData {company: hex}
  ["gatt", address, role]           role 0: 1828 with 2ADD and 2ADE, MTU 185; role 3: the Razer
                                    service with FD65 both ways, no MTU
  ["power", on]                     the adapter's Powered
  ["system-connect", address]       the system connects it, as for another program
  ["notify", path, hex]             a characteristic's Value changes
  ["calls", path, method]           the recorded calls: their first arguments in hex
  ["burst", address, rate, count]   RSSI changes at `rate` a second
  ["slow-disconnect", address, s]   Disconnect takes s seconds before the device drops
"""
import json
import sys
import time

import dbus

BUS = 'org.bluez'
MOCK = 'org.freedesktop.DBus.Mock'
ADAPTER = '/org/bluez/hci0'
DEVICE_IFACE = 'org.bluez.Device1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHAR_IFACE = 'org.bluez.GattCharacteristic1'
OM = 'org.freedesktop.DBus.ObjectManager'

bus = dbus.bus.BusConnection(__import__('os').environ['DBUS_SYSTEM_BUS_ADDRESS'])


proxies = {}


def obj(path):
    # One proxy per object: each new one introspects its object first.
    if path not in proxies:
        proxies[path] = bus.get_object(BUS, path)
    return proxies[path]


def device_path(address):
    return ADAPTER + '/dev_' + address.replace(':', '_').upper()


def u16(short):
    return '0000%s-0000-1000-8000-00805f9b34fb' % short.lower()


def announce(path, iface, props):
    obj('/').EmitSignal(OM, 'InterfacesAdded', 'oa{sa{sv}}',
                        [dbus.ObjectPath(path), dbus.Dictionary({iface: props}, signature='sa{sv}')],
                        dbus_interface=MOCK)


CONNECT = ("self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(True), "
           "'ServicesResolved': dbus.Boolean(True)})")
DISCONNECT = ("self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(False), "
              "'ServicesResolved': dbus.Boolean(False)})")
START_NOTIFY = "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Notifying': dbus.Boolean(True)})"


def add_characteristic(service, index, uuid, flags, mtu):
    path = '%s/char%04x' % (service, index)
    props = dbus.Dictionary({
        'UUID': uuid, 'Service': dbus.ObjectPath(service),
        'Flags': dbus.Array(flags, signature='s'), 'Notifying': dbus.Boolean(False),
        'Value': dbus.Array([], signature='y'),
    }, signature='sv')
    if mtu:
        props['MTU'] = dbus.UInt16(mtu)
    obj('/').AddObject(path, CHAR_IFACE, props, dbus.Array([
        ('StartNotify', '', '', START_NOTIFY),
        ('StopNotify', '', '', ''),
        ('WriteValue', 'aya{sv}', '', ''),
        ('ReadValue', 'a{sv}', 'ay', 'ret = dbus.Array([], signature="y")'),
    ], signature='(ssss)'), dbus_interface=MOCK)
    announce(path, CHAR_IFACE, props)


def gatt(address, role):
    dev = device_path(address)
    mock = obj(dev)
    mock.AddMethod(DEVICE_IFACE, 'Connect', '', '', CONNECT, dbus_interface=MOCK)
    mock.AddMethod(DEVICE_IFACE, 'Disconnect', '', '', DISCONNECT, dbus_interface=MOCK)
    service = dev + '/service000a'
    uuid = u16('1828') if role == 0 else '776db329-e963-4ee3-bd4d-f3b779e8b0f8'
    props = dbus.Dictionary({'UUID': uuid, 'Device': dbus.ObjectPath(dev),
                             'Primary': dbus.Boolean(True)}, signature='sv')
    obj('/').AddObject(service, SERVICE_IFACE, props, dbus.Array([], signature='(ssss)'),
                       dbus_interface=MOCK)
    announce(service, SERVICE_IFACE, props)
    if role == 0:
        add_characteristic(service, 0xb, u16('2ADD'), ['write-without-response'], 185)
        add_characteristic(service, 0xd, u16('2ADE'), ['notify'], 185)
    else:
        add_characteristic(service, 0xb, u16('FD65'), ['write-without-response', 'notify'], 0)
    return service


def advertise(address, props):
    # One Set per property: this dbusmock cannot wrap a dictionary in UpdateProperties.
    device = obj(device_path(address))
    for key in ('ManufacturerData', 'ServiceData', 'Name', 'RSSI', 'UUIDs'):
        if key not in props:
            continue
        value = props[key]
        if key == 'RSSI':
            value = dbus.Int16(value)
        elif key == 'Name':
            value = dbus.String(value)
        elif key == 'UUIDs':
            value = dbus.Array(value, signature='s')
        elif key == 'ServiceData':
            value = dbus.Dictionary(
                {u: dbus.Array(bytes.fromhex(h), signature='y') for u, h in value.items()},
                signature='sv')
        elif key == 'ManufacturerData':
            value = dbus.Dictionary(
                {dbus.UInt16(int(c)): dbus.Array(bytes.fromhex(h), signature='y')
                 for c, h in value.items()}, signature='qv')
        device.Set(DEVICE_IFACE, key, value, dbus_interface='org.freedesktop.DBus.Properties')


def handle(cmd):
    op = cmd[0]
    if op == 'adapter':
        return obj('/org/bluez').AddAdapter('hci0', 'lumora-test', dbus_interface='org.bluez.Mock')
    if op == 'device':
        return obj('/org/bluez').AddDevice('hci0', cmd[1], cmd[2], dbus_interface='org.bluez.Mock')
    if op == 'advertise':
        return advertise(cmd[1], cmd[2])
    if op == 'gatt':
        return gatt(cmd[1], cmd[2])
    if op == 'power':
        return obj(ADAPTER).Set('org.bluez.Adapter1', 'Powered', dbus.Boolean(cmd[1]),
                                dbus_interface='org.freedesktop.DBus.Properties')
    if op == 'system-connect':
        return obj('/org/bluez').ConnectDevice('hci0', cmd[1], dbus_interface='org.bluez.Mock')
    if op == 'notify':
        return obj(cmd[1]).UpdateProperties(
            CHAR_IFACE, {'Value': dbus.Array(bytes.fromhex(cmd[2]), signature='y')},
            dbus_interface=MOCK)
    if op == 'calls':
        calls = obj(cmd[1]).GetMethodCalls(cmd[2], dbus_interface=MOCK)
        return ' '.join(bytes(args[0]).hex() if args else '-' for _, args in calls)
    if op == 'slow-disconnect':
        return obj(device_path(cmd[1])).AddMethod(
            DEVICE_IFACE, 'Disconnect', '', '', 'time.sleep(%f); ' % cmd[2] + DISCONNECT,
            dbus_interface=MOCK)
    if op == 'burst':
        period = 1.0 / cmd[2]
        start = time.monotonic()
        for i in range(cmd[3]):
            advertise(cmd[1], {'RSSI': -40 - (i % 40)})
            delay = start + (i + 1) * period - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        return '%.3f' % (time.monotonic() - start)
    raise ValueError('unknown command ' + op)


for line in sys.stdin:
    try:
        result = handle(json.loads(line))
        print('ok', '' if result is None else result, flush=True)
    except Exception as e:  # the test reads the error line
        print('error', str(e).replace('\n', ' '), flush=True)
