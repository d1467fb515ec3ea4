"""Drives the program's tray menu the way a desktop panel does: a
StatusNotifierWatcher of ours takes the item's registration, and menu items
are clicked through the item's com.canonical.dbusmenu interface."""
import threading

from waiting import wait_until

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


class Panel:
    def __init__(self, bus_address):
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.items = []  # (bus name, object path)
        self.lock = threading.Lock()
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        self.ready = threading.Event()
        self.bus_address = bus_address
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.ready.wait(10)

    def _run(self):
        Gio, GLib = self.Gio, self.GLib
        self.context.push_thread_default()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(self.bus_address, flags, None, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self._call, self._get, None)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 0)),
                           None, Gio.DBusCallFlags.NONE, -1, None)
        self.ready.set()
        self.loop.run()

    def _call(self, connection, sender, path, interface, method, params, invocation):
        GLib = self.GLib
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            object_path = "/StatusNotifierItem"
            if service.startswith("/"):
                object_path, service = service, sender
            with self.lock:
                self.items.append((service, object_path))
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service + object_path,)))
        invocation.return_value(None)

    def _get(self, connection, sender, path, interface, prop):
        GLib = self.GLib
        if prop == "RegisteredStatusNotifierItems":
            with self.lock:
                return GLib.Variant("as", [s + p for s, p in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def wait_item(self, timeout=30):
        def first_item():
            with self.lock:
                return self.items[0] if self.items else None
        return wait_until(first_item, timeout, "no tray item registered with the panel", 0.2)

    def _sync(self, name, path, interface, method, args, reply_type):
        Gio, GLib = self.Gio, self.GLib
        return self.bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply_type),
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def menu_labels(self):
        name, path, menu = self._menu()
        layout = self._sync(name, menu, "com.canonical.dbusmenu", "GetLayout",
                            self.GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        entries = []
        for child in layout[2]:
            item_id, props, _ = child
            entries.append((item_id, props.get("label"), props.get("type")))
        return entries

    def _menu(self):
        name, path = self.wait_item()
        menu = self._sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                          self.GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
        return name, path, menu

    def tooltip_title(self):
        name, path = self.wait_item()
        return self._sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                          self.GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")), "(v)")[0]

    def click(self, label):
        name, path, menu = self._menu()
        for item_id, item_label, _ in self.menu_labels():
            if item_label == label:
                self.bus.call_sync(name, menu, "com.canonical.dbusmenu", "Event",
                                   self.GLib.Variant("(isvu)", (item_id, "clicked", self.GLib.Variant("i", 0), 0)),
                                   None, self.Gio.DBusCallFlags.NONE, 5000, None)
                return
        raise AssertionError("no tray menu item %r in %r" % (label, self.menu_labels()))

    def stop(self):
        self.loop.quit()
